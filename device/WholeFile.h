// Writing a file whole or not at all.
#pragma once

#include <QByteArray>
#include <QString>

// Writes bytes to path through a temporary file that replaces the old one only once every byte
// is on disk; on failure the old file is untouched and error (if given) says why.
bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);
