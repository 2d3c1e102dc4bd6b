// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <variant>

// The web server's access token: 32 random bytes as 43 base64url characters, kept in a file only
// the user can read, so that a page bookmarked with it works again after a restart.
namespace Web {

constexpr int TokenBytes = 32;
constexpr int TokenLength = 43;

QString newToken();
// Whether given is the token, taking as long whatever it holds.
bool sameToken(const QString &given, const QString &token);

// Where an instance keeps its token: in the user's configuration folder.
QString tokenPath(const QString &instance);

// The token in the file at path, made (or made again, with renew) where there is none; a file
// that others could read, or that holds no token, is replaced. The token, or why there is none.
struct StoredToken
{
    QString token;
    bool made = false;  // a new one: pages opened with the old one need the new address
    QString replaced{}; // why an old file was not kept, for a line on the terminal
};
std::variant<StoredToken, QString> loadToken(const QString &path, bool renew);

} // namespace Web
