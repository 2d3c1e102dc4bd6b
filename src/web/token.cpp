// SPDX-License-Identifier: MIT
#include "web/token.h"

#include "remote/instance.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Web {

namespace {

// Makes, keeps and compares the web server's access token. loadToken reads the file at the path
// tokenPath gives; if the file is missing, open to others or malformed, or a new token is asked
// for, it takes one from newToken and has store write it. sameToken then compares what a client
// gives with the token in use.
bool isToken(QByteArrayView text)
{
    if (text.size() != TokenLength)
        return false;
    for (const char c : text) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letter && c != '-' && c != '_')
            return false;
    }
    return true;
}

// Has to be called before another system call sets errno anew.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Writes the token to a file of its own beside path, readable by the user alone, then puts it in
// path's place in one rename.
QString store(const QString &path, const QString &token)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return QStringLiteral("cannot make the folder ") + info.absolutePath();
    const QByteArray temporary = QFile::encodeName(path + QStringLiteral(".new"));
    ::unlink(temporary.constData());
    // O_EXCL makes a file that is new and so has this mode from its first byte; a name that exists
    // again after the unlink is an error.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return QStringLiteral("cannot write %1: %2").arg(path, systemError());
    const QByteArray line = token.toLatin1() + '\n';
    const bool written =
        ::write(fd, line.constData(), size_t(line.size())) == line.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        // Taken before unlink, which may change errno.
        const QString why = systemError();
        ::unlink(temporary.constData());
        return QStringLiteral("cannot write %1: %2").arg(path, why);
    }
    return {};
}

} // namespace

QString newToken()
{
    std::array<quint32, TokenBytes / 4> words{};
    QRandomGenerator::system()->generate(words.begin(), words.end());
    // 32 bytes are 256 bits, six to a character: 43 characters once the padding is left out.
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), TokenBytes);
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool sameToken(const QString &given, const QString &token)
{
    if (given.size() != token.size() || token.isEmpty())
        return false;
    char16_t difference = 0;
    // Differences are gathered rather than returned at the first, so the time does not tell how
    // many leading characters were right.
    for (qsizetype i = 0; i < token.size(); ++i)
        difference |= given.at(i).unicode() ^ token.at(i).unicode();
    return difference == 0;
}

QString tokenPath(const QString &instance)
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/vantrel");
    if (instance == QStringView(Remote::DefaultInstance))
        return folder + QStringLiteral("/web-token");
    return folder + QStringLiteral("/web-token.") + instance;
}

std::variant<StoredToken, QString> loadToken(const QString &path, bool renew)
{
    StoredToken stored;
    if (!renew) {
        const QByteArray name = QFile::encodeName(path);
        // A symbolic link is not followed, and O_NONBLOCK keeps a pipe at this path from holding
        // up the start.
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        struct stat st
        {};
        if (fd >= 0 && ::fstat(fd, &st) == 0) {
            // Room for the token, its line feed and one byte more, so that a longer file shows as
            // too long and fails isToken.
            std::array<char, TokenLength + 2> buffer{};
            const ssize_t got = S_ISREG(st.st_mode) ? ::read(fd, buffer.data(), buffer.size()) : -1;
            ::close(fd);
            QByteArrayView text(buffer.data(), got > 0 ? got : 0);
            if (text.endsWith('\n'))
                text.chop(1);
            // Mode 0640 leaves 040 under this mask and is replaced; 0600 leaves nothing. A file of
            // another user is replaced whatever its mode.
            if (st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
                stored.replaced = QStringLiteral("others could read %1, so it holds a new token").arg(path);
            else if (!isToken(text))
                stored.replaced = QStringLiteral("%1 held no token, so it holds a new one").arg(path);
            else
                return StoredToken{QString::fromLatin1(text)};
        } else if (fd >= 0) {
            ::close(fd);
        }
    }
    // Reached with renew, with no file that opens, or with one turned down above.
    stored.token = newToken();
    stored.made = true;
    // A token that could not be kept is not handed out: the caller gets the reason instead.
    if (const QString problem = store(path, stored.token); !problem.isEmpty())
        return problem;
    return stored;
}

} // namespace Web
