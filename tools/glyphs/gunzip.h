// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Whether the bytes start like a gzip file.
bool IsGzip(QByteArrayView bytes);

// The first member of a gzip file, inflated. Inflating stops at limit bytes, so that a small file
// cannot fill memory: a file that inflates to more, or whose stored length does not match what it
// inflated to, gives nothing and a reason in *error.
std::optional<QByteArray> Gunzip(QByteArrayView bytes, qsizetype limit, QString *error);
