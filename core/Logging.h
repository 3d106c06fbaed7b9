// The program's log: categories that are silent by default (the terminal stays quiet unless
// something is wrong), switched on by NORVA_DEBUG=1 or the standard QT_LOGGING_RULES, and
// optionally appended with timestamps to a file a user can send with a problem report.
#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcDevice)  // "norva.device": the transport and its backends
Q_DECLARE_LOGGING_CATEGORY(lcService) // "norva.service": sync, sends, scenes, upgrades
Q_DECLARE_LOGGING_CATEGORY(lcUi)      // "norva.ui": the windows and panels
Q_DECLARE_LOGGING_CATEGORY(lcEq)      // "norva.eq": the EQ graph and editors
Q_DECLARE_LOGGING_CATEGORY(lcConfig)  // "norva.config": files the program keeps

class Logging
{
public:
    // Turns every norva.* debug category on when NORVA_DEBUG is set to anything but "0" or
    // empty. QT_LOGGING_RULES still has the last word.
    static void applyEnvironment();
    // Appends every message from now on to `path`, one timestamped line each, and turns the
    // norva.* debug categories on (a log file is asked for to be read). Warnings still reach
    // the terminal too. False (and `error` says why) when the file cannot be opened.
    static bool toFile(const QString &path, QString *error);
    // The line a message becomes in the file.
    static QString fileLine(QtMsgType type, const char *category, const QString &message);
    static QString currentFile();
};
