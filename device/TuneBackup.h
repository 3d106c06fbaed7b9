// A copy of the amplifier's tune taken before anything that can lose it (a firmware upgrade,
// a factory reset, a restore): every stored scene as an .amx file and the current parameter
// set as a raw dump, in a dated folder of the user's data directory.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

class dspctrlservice;
class mScenesManager_com;

class TuneBackup
{
public:
    static constexpr int kKeep = 20; // backups kept per amplifier
    static constexpr const char *kScenesFile = "scenes.amx";
    static constexpr const char *kParamsFile = "parameters.dump";
    // When the backup was made and its place in the row of backups ("sequence=N"), so the
    // rotation does not depend on the clock.
    static constexpr const char *kInfoFile = "backup.txt";
    // The clock that names backups (a test sets it back).
    static std::function<QDateTime()> clock;

    TuneBackup(dspctrlservice *service, mScenesManager_com *scenes);

    // The folder every amplifier's backups go under (tests point it elsewhere).
    static QString rootDir();
    static void setRootDir(const QString &dir);
    // The connected amplifier's folder name: its serial number, or model and version.
    static QString amplifierKey(dspctrlservice *service);

    // Reads the stored scenes and writes both files, whole or not at all, then keeps the
    // newest kKeep backups of this amplifier. False with a reason when any scene could not be
    // read or a file not written (nothing is left half-written).
    bool make(QString *error);
    // The folder of the last backup made.
    QString folder() const { return m_folder; }
    // The last make() failed on the files (a folder, a link, a full disk), not the amplifier.
    bool fileError() const { return m_fileError; }

private:
    void prune(const QString &amplifierDir) const;

    dspctrlservice *m_service;
    mScenesManager_com *m_scenes;
    QString m_folder;
    bool m_fileError = false;
};
