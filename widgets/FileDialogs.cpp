/*
 * Both dialogs work out a starting path, then hand a configured QFileDialog to run, which shows it
 * modally and, on acceptance, stores the chosen file's folder under the settings key of its kind.
 * The next dialog of that kind reads it back through lastFolder. Cancelling returns an empty
 * string and leaves the stored folder as it was.
 */
#include "FileDialogs.h"

#include "DarkLook.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace filedialogs
{

namespace
{

QString settingsKey(const QString &kind)
{
    return QStringLiteral("folders/") + kind;
}

void remember(const QString &kind, const QString &path)
{
    if (!path.isEmpty())
        QSettings().setValue(settingsKey(kind), QFileInfo(path).absolutePath());
}

QString run(QFileDialog &d, const QString &kind, QString *chosenFilter)
{
    applyDarkLook(&d);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return QString();
    const QString path = d.selectedFiles().constFirst();
    // Written only on acceptance, so after a cancel the caller's string is unchanged.
    if (chosenFilter)
        *chosenFilter = d.selectedNameFilter();
    remember(kind, path);
    return path;
}

} // namespace

QString lastFolder(const QString &kind)
{
    const QString saved = QSettings().value(settingsKey(kind)).toString();
    // A folder removed since (a USB stick) falls back to the documents.
    if (!saved.isEmpty() && QFileInfo(saved).isDir())
        return saved;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString openFile(QWidget *parent, const QString &kind, const QString &caption,
                 const QString &filter, const QString &startIn)
{
    // A folder given in startIn is not stored itself, but run still remembers the folder the user
    // finally picks from.
    QFileDialog d(parent, caption, startIn.isEmpty() ? lastFolder(kind) : startIn, filter);
    d.setAcceptMode(QFileDialog::AcceptOpen);
    d.setFileMode(QFileDialog::ExistingFile);
    return run(d, kind, nullptr);
}

QString saveFile(QWidget *parent, const QString &kind, const QString &caption,
                 const QString &suggested, const QString &filter, QString *chosenFilter)
{
    // A bare name is joined to the kind's folder, an absolute path is used as given, and an empty
    // suggestion starts in the folder with no name.
    const QString start = suggested.isEmpty() || QFileInfo(suggested).isAbsolute()
                              ? (suggested.isEmpty() ? lastFolder(kind) : suggested)
                              : QDir(lastFolder(kind)).filePath(suggested);
    QFileDialog d(parent, caption, start, filter);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    return run(d, kind, chosenFilter);
}

} // namespace filedialogs
