// norva-ctl: what an installer or a script does with an amplifier without the window. Built on
// the same service, scene and upgrade code as the window; no protocol code of its own.
#pragma once

#include "gcsx_param.h"

#include <QByteArray>
#include <QStringList>
#include <memory>

class dspctrlservice;
class AudioBackend;
class mScenesManager_com;
class QTimer;

class NorvaCtl
{
public:
    enum Exit { Ok = 0, DeviceError = 1, UsageError = 2, Differ = 3 };

    explicit NorvaCtl(QStringList args);
    ~NorvaCtl();
    int run();

private:
    int usage(const QString &command = QString());
    int fail(int code, const QString &message);
    int connectAndSync();
    int checkSlot(const QString &text, int *idx);

    int cmdInfo();
    int cmdDump(const QStringList &a);
    int cmdScene(const QStringList &a);
    int cmdBackup(const QStringList &a);
    int cmdRestore(const QStringList &a);
    int cmdShow(const QStringList &a);
    int cmdCurve(const QStringList &a);
    int cmdDiff(const QStringList &a);
    int cmdMatch(const QStringList &a);
    int cmdEq(const QStringList &a);
    int cmdAudio(const QStringList &a);
    int cmdMeasure(const QStringList &a);
    std::unique_ptr<AudioBackend> audioBackend(bool virtualAudio, const QString &carPath,
                                               QString *error);
    // Sends the filters of a channel that differ from `before` (the amplifier's as read).
    int sendChangedFilters(int ci, const gcsx_chn &before);
    // The other output channels in ci's Link EQ group (from 0), and the send of ci's changed
    // bands to all of them.
    QList<int> linkedEqChannels(int ci) const;
    int sendBandsWithLinked(int ci, const gcsx_chn &before);
    // Reads the amplifier and checks that it has output channel `ch` (from 1).
    int syncWithChannel(int ch);
    int cmdSet(const QStringList &a);
    int cmdUpgrade(const QStringList &a);
    int backUpFirst();
    QString writeFailure(int idx) const;
    int recoverFromLoader(int mode, const QString &path, const QByteArray &image);
    int upgradeFailed(int result, int percent);
    static QString loaderHint(int mode);
    void makeService();
    bool canWrite(const QString &path);
    int runUpgrade(int mode, const QByteArray &image, bool recover);

    bool readFile(const QString &path, QByteArray *out, qint64 maxBytes);
    bool writeFile(const QString &path, const QByteArray &bytes);
    void startProgress(const QString &what);
    void stopProgress();

    QStringList m_args;
    QString m_command;
    std::unique_ptr<dspctrlservice> m_service;
    std::unique_ptr<mScenesManager_com> m_scenes;
    gcsx_param m_synced{}; // the parameter set as the last sync read it
    std::unique_ptr<QTimer> m_progressTimer;
    QString m_progressWhat;
    int m_lastPercent = -1;
};
