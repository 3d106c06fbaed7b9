#include "WholeFile.h"

#include <QSaveFile>

bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile f(path);
    // Unbuffered: a buffered QSaveFile reports every byte written and, when the disk fills up
    // during the flush in commit(), still renames the short file into place. Written directly,
    // a short write shows in the count and nothing is committed.
    const bool ok = f.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
                    f.write(bytes) == bytes.size() && f.commit();
    if (!ok && error)
        *error = f.errorString();
    return ok;
}
