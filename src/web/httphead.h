// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <variant>

// The head of an HTTP/1.1 request, read within bounds: the request line and the header fields,
// nothing of the body.
namespace Web {

// Room for a browser's ordinary head with its cookie; a longer one is refused.
constexpr qsizetype MaxHeadBytes = 8 * 1024;
constexpr int MaxHeaderFields = 64;

struct Head
{
    QByteArray method;
    QByteArray target; // as sent: the path and its query
    int minorVersion = 1;
    QList<std::pair<QByteArray, QByteArray>> fields; // names in lower case, values trimmed

    // The field's value; a field given more than once is its values joined by ", ".
    std::optional<QByteArray> value(QByteArrayView name) const;
    QString path() const; // percent-decoded, without the query
    QString query(const QString &key) const;
    bool keepsAlive() const;
};

struct HeadMistake
{
    int status; // 400, 431, 505
    QString reason;
};

// Where the head in bytes ends, after its blank line; nothing until it has come.
std::optional<qsizetype> headEnd(QByteArrayView bytes);
// The head in bytes, its blank line included.
std::variant<Head, HeadMistake> parseHead(QByteArrayView bytes);

} // namespace Web
