// SPDX-License-Identifier: MIT
// Fuzzes the web server's reading of a request's head: any bytes give either a head whose fields
// are what a later reader can trust, or a refusal with its status and reason.

#include "web/httphead.h"

#include <cstdint>
#include <cstdio>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "http head: %s\n", what);
    __builtin_trap();
}

void check(bool holds, const char *what)
{
    if (!holds)
        fail(what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<qsizetype> end = Web::headEnd(bytes);
    if (!end)
        return 0;
    check(*end <= bytes.size() && bytes.first(*end).endsWith("\r\n\r\n"),
          "a head that does not end in a blank line");
    const auto parsed = Web::parseHead(bytes.first(*end));
    if (const auto *mistake = std::get_if<Web::HeadMistake>(&parsed)) {
        check(mistake->status == 400 || mistake->status == 431 || mistake->status == 505,
              "an unknown status");
        check(!mistake->reason.isEmpty(), "a refusal gives no reason");
        return 0;
    }
    const Web::Head &head = std::get<Web::Head>(parsed);
    check(*end <= Web::MaxHeadBytes, "a head past the bound was taken");
    check(head.target.startsWith('/'), "a target that is no path");
    check(head.fields.size() <= Web::MaxHeaderFields, "more fields than the bound");
    for (const auto &[name, value] : head.fields) {
        check(!name.isEmpty() && name == name.toLower(), "a field name not in lower case");
        check(!value.contains('\r') && !value.contains('\n'), "a line break inside a value");
    }
    (void)head.path();
    (void)head.query(QStringLiteral("token"));
    (void)head.keepsAlive();
    return 0;
}
