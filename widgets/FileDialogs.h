// Open and save dialogs that start in the folder last used for the same kind of file (kept in
// the user settings between runs) and wear the program's dark look when they are Qt's own.
#pragma once

#include <QString>

class QWidget;

namespace filedialogs
{

// `kind` names the files ("measurement", "scene", "firmware", ...): each kind has its folder.
// `startIn` overrides the kind's folder.
QString openFile(QWidget *parent, const QString &kind, const QString &caption,
                 const QString &filter = QString(), const QString &startIn = QString());
// `suggested` is a file name (placed in the kind's folder) or a path.
QString saveFile(QWidget *parent, const QString &kind, const QString &caption,
                 const QString &suggested = QString(), const QString &filter = QString(),
                 QString *chosenFilter = nullptr);
// The folder a dialog of this kind starts in (the user's documents before the first use).
QString lastFolder(const QString &kind);

} // namespace filedialogs
