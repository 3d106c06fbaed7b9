// Writing a file whole or not at all.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Writes bytes to path through a temporary file that replaces the old one only once every byte
// is on disk; on failure the old file is untouched and error (if given) says why.
bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Reads a whole regular file of at most maxBytes. Anything else (a FIFO, a device, a folder)
// is refused without waiting on it, and so is a larger file; error (if given) says why.
bool readRegularFile(const QString &path, qint64 maxBytes, QByteArray *out,
                     QString *error = nullptr);

// writeWholeFile for a file the program keeps for itself (link groups, the parameter snapshot,
// a simulator's state): a link or anything else that is not a regular file at the path is
// replaced by a regular file, never written through, so a planted link cannot make the program
// overwrite a file elsewhere.
bool writeOwnFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// A folder of the program's own inside its data or config folder, made when missing: one that
// is a link is refused (error names it), never followed, so nothing is written or deleted
// where the link points.
bool makeOwnFolder(const QString &dir, QString *error = nullptr);

// A file that Qt itself writes for the program (the user settings): a link planted there is
// removed, so the next write makes a regular file. False, with the reason, when it was a link
// that could not be removed; `replaced` (if given) says whether one was.
bool unlinkOwnFile(const QString &path, bool *replaced = nullptr, QString *error = nullptr);

// unlinkOwnFile for every settings file the program keeps (its own and the language choice),
// before anything writes them; what was replaced or could not be is said in the lines
// returned.
QStringList unlinkSettingsFiles();
