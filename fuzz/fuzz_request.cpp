// SPDX-License-Identifier: MIT
// Fuzzes the remote-control request parser and the line splitting in front of it: any bytes, cut
// into pieces of any size, give lines within the bound and, for each line, either a request that
// survives its own encoding or a reason.

#include "remote/protocol.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "request: %s\n", what);
    __builtin_trap();
}

void check(bool holds, const char *what)
{
    if (!holds)
        fail(what);
}

void checkLine(const QByteArray &line)
{
    check(line.size() <= Remote::MaxLineLength, "a line past the bound reached the parser");
    check(!line.contains('\n'), "a line holds a line break");
    const auto parsed = Remote::parseRequest(line);
    if (const QString *error = std::get_if<QString>(&parsed)) {
        check(!error->isEmpty(), "a refusal gives no reason");
        return;
    }
    const Remote::Request &request = std::get<Remote::Request>(parsed);
    switch (request.command) {
    case Remote::Command::Speed:
        check(request.speed >= 0 && request.speed < Remote::SpeedCount, "speed out of range");
        break;
    case Remote::Command::WaitPass:
        check(request.passes >= 1 && request.passes <= Remote::MaxPasses, "passes out of range");
        break;
    case Remote::Command::File:
    case Remote::Command::PictureFolder:
        check(Remote::isAbsoluteFilePath(request.path), "a path that is not absolute");
        break;
    default:
        break;
    }
    const QByteArray again = Remote::encodeRequest(request);
    check(again.endsWith('\n') && again.count('\n') == 1, "an encoding that is not one line");
    const auto reparsed = Remote::parseRequest(again.chopped(1));
    check(std::holds_alternative<Remote::Request>(reparsed),
          "an accepted request does not survive its encoding");
    check(std::get<Remote::Request>(reparsed) == request, "the encoding changed the request");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the size of the pieces the bytes arrive in, as a socket cuts them.
    const qsizetype piece = 1 + data[0] % 64;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    Remote::LineReader reader;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        if (!reader.append(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at))))
            break;
        while (const std::optional<QByteArray> line = reader.nextLine())
            checkLine(*line);
    }
    // Every line also on its own, as one read would give it.
    checkLine(bytes.left(Remote::MaxLineLength).split('\n').constFirst());
    return 0;
}
