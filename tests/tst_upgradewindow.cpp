// The firmware upgrade window inside the main window, against the virtual amplifier's loader:
// choosing a file that fits the model, and an upgrade with its progress and status.
#include "EditRouting.h"
#include "FirmwareUpgrade.h"
#include "LanguageManager.h"
#include "MainWindowBench.h"
#include "eqBtn.h"
#include "mVolume.h"
#include "outchn_main.h"
#include "upgrade_firmware.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace
{

// A unit that starts up in its firmware loader (an upgrade that did not finish).
SimConfig inItsLoader()
{
    SimConfig cfg;
    cfg.startInLoader = true;
    cfg.rebootMs = 100;
    return cfg;
}

struct Upgrade : Window {
    explicit Upgrade(const SimConfig &cfg = SimConfig()) : Window(cfg)
    {
        u = w->upgradeWindow();
        u->askFileName = [this](const QString &, const QString &, const QString &) {
            return chosen;
        };
    }
    // A firmware file in the temporary folder.
    QString file(const QString &name, int size = 100)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(size, '\x5A'));
        return path;
    }
    void browse(const QString &path)
    {
        chosen = path;
        u->browseButton()->click();
    }
    upgrade_firmware *u;
    QString chosen;
    QTemporaryDir dir;
};

} // namespace

class tst_upgradewindow : public QObject
{
    Q_OBJECT
    QTemporaryDir m_cwd;

private slots:
    void initTestCase()
    {
        QDir::setCurrent(m_cwd.path());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_cwd.path()));
        QCoreApplication::setOrganizationName(QStringLiteral("KELT"));
        QCoreApplication::setApplicationName(QStringLiteral("AMP"));
    }

    void remoteFilesByName()
    {
        Upgrade win;
        QVERIFY(win.sync());
        win.w->slot_indexSelected(14, QString());
        QCOMPARE(win.u->mode(), 1);
        QVERIFY(win.u->isVisible());
        QString seen;
        answerNextBox(QMessageBox::Ok, &seen);
        win.browse(win.file(QStringLiteral("remote_V1.0.bin")));
        QTRY_COMPARE(seen, QStringLiteral("Error remote firware file"));
        QVERIFY(win.u->pathField()->text().isEmpty());
        const QString good = win.file(QStringLiteral("Remote_V1.0.bin"));
        win.browse(good);
        QCOMPARE(win.u->pathField()->text(), good);
        QCOMPARE(QSettings().value(QStringLiteral("SpdifFirwarePwd")).toString(),
                 win.dir.path() + QLatin1Char('/'));
    }

    void amplifierFilesByModelAndVersion()
    {
        Upgrade win; // Brisa-3, firmware 1.2.3
        QVERIFY(win.sync());
        win.w->slot_indexSelected(11, QString());
        QString seen;
        answerNextBox(QMessageBox::Ok, &seen);
        win.browse(win.file(QStringLiteral("Brisa-3_APP_V1.3.0.bin")));
        QTRY_COMPARE(seen, QStringLiteral("Error firware file"));
        QVERIFY(win.u->pathField()->text().isEmpty());

        const QString good = win.file(QStringLiteral("Brisa-3_APP_V1.2.4.bin"));
        win.browse(good);
        QCOMPARE(win.u->pathField()->text(), good);

        // In debug mode a wrong name may still be used, after a question.
        win.w->debugMode = true;
        const QString odd = win.file(QStringLiteral("anything.bin"));
        answerNextBox(QMessageBox::Yes, &seen);
        win.browse(odd);
        QTRY_COMPARE(seen, QStringLiteral("Error file, continue?"));
        QCOMPARE(win.u->pathField()->text(), odd);

        // Switching to the remote unit starts afresh.
        win.w->slot_indexSelected(14, QString());
        QVERIFY(win.u->pathField()->text().isEmpty());
    }

    // While the upgrade owns the device nothing else reaches the loader (no keep-alive, no
    // sync), the window cannot be closed and quitting asks first.
    void theUpgradeOwnsTheDevice()
    {
        SimConfig cfg;
        cfg.rebootMs = 100;
        Upgrade win(cfg);
        win.w->show();
        QVERIFY(win.sync());
        win.w->slot_indexSelected(11, QString());
        win.browse(win.file(QStringLiteral("Brisa-3_APP_V1.2.4.bin"), 40000));
        win.amp().clearHistory();
        bool windowClosed = true, quit = true;
        QString refusal, question;
        QTimer::singleShot(400, [&] {
            QVERIFY(win.u->isRunning());
            answerNextBox(QMessageBox::Ok, &refusal);
            windowClosed = win.u->close();
            answerNextBox(QMessageBox::No, &question);
            quit = win.w->close();
        });
        win.u->upgradeButton()->click();
        QCOMPARE(win.u->progressBar()->value(), 100);
        QVERIFY(!windowClosed);
        QVERIFY(!quit);
        QCOMPARE(win.exitCode, -100);
        QVERIFY(win.u->isVisible());
        QTRY_COMPARE(refusal, langText("norva.upgradeRunning"));
        QCOMPARE(question, langText("norva.quitDuringUpgrade"));
        QCOMPARE(win.amp().countOf(CmdCode_KeepAlive), 0u);
        QCOMPARE(win.amp().countOf(CmdCode_DeviceInfo), 0u);
        // Finished: the window closes again.
        QVERIFY(win.u->close());
    }

    // A unit that answers only its loader is recognised when it is plugged in and can be
    // flashed straight away, with a file checked for what it can be (no model to match).
    void aUnitWaitingInItsLoader()
    {
        Upgrade win(inItsLoader());
        win.w->show();
        QTRY_VERIFY_WITH_TIMEOUT(win.u->isVisible() && win.u->recovering(), 5000);
        QCOMPARE(win.u->statusLabel()->text(), langText("norva.inLoader"));
        QCOMPARE(win.u->mode(), 0);
        QVERIFY(!win.w->service()->autoConnect); // no open-fail-close cycle meanwhile

        QString seen;
        for (const char *wrong : {"notes.txt", "Remote_V1.0.bin"}) {
            answerNextBox(QMessageBox::Ok, &seen);
            win.browse(win.file(QString::fromLatin1(wrong)));
            QTRY_VERIFY(!seen.isEmpty());
            QVERIFY(win.u->pathField()->text().isEmpty());
            seen.clear();
        }
        win.browse(win.file(QStringLiteral("Brisa-3_APP_V1.2.4.bin"), 5000));
        win.amp().clearHistory();
        win.u->upgradeButton()->click();
        QCOMPARE(win.u->progressBar()->value(), 100);
        QCOMPARE(win.amp().countOf(CmdCode_Iap_Reset), 0u); // it was in its loader already
        QVERIFY(!win.u->recovering());
        QTRY_VERIFY_WITH_TIMEOUT(
            win.w->service()->isOpen() && paramStore().param.version == 0x010204u, 10000);
        QVERIFY(win.amp().mode() == VirtualAmp::Mode::Amplifier);
    }

    // An offer the user closes: the unit still waits in its loader, so the window sends it
    // nothing; once a running unit has synced, the window is no longer in recovery.
    void aDismissedOfferSendsNothing()
    {
        Upgrade win(inItsLoader());
        win.w->show();
        QTRY_VERIFY_WITH_TIMEOUT(win.u->isVisible() && win.u->recovering(), 5000);
        win.u->close();
        QVERIFY(!win.w->muteButton()->isEnabled());
        win.amp().clearHistory();
        win.w->edits()->slot_mute(true); // as a click that reached it would
        win.w->strip(0)->volume()->slot_valueChanged_db_knob(-20.0f);
        QTest::qWait(100);
        QCOMPARE(win.amp().countOf(CmdCode_MainVolume), 0u);
        QCOMPARE(win.amp().countOf(CmdCode_OutChnVol), 0u);

        // Flashed by other means; the running unit is found and read again.
        FirmwareUpgrade other(win.w->service());
        QByteArray image(4000, '\x11');
        image[7] = 3;
        QVERIFY(other.recover(0, image));
        win.w->service()->closeDevice();
        win.w->service()->autoConnect = true;
        QTRY_VERIFY_WITH_TIMEOUT(win.w->topBar()->isSynced(), 10000);
        QVERIFY(!win.u->recovering());
        QVERIFY(win.w->muteButton()->isEnabled());
    }

    // Power lost in the middle of the blocks: the unit comes back in its loader with nothing,
    // the window says so, and the same file goes straight to the loader.
    void anUpgradeInterruptedByAPowerLoss()
    {
        SimConfig cfg;
        cfg.rebootMs = 100;
        Upgrade win(cfg);
        QVERIFY(win.sync());
        win.w->slot_indexSelected(11, QString());
        win.browse(win.file(QStringLiteral("Brisa-3_APP_V1.2.4.bin"), 20000));
        win.amp().config().unplugAfter = win.amp().requestCount() + 300;
        win.amp().config().replugMs = 300;
        win.u->upgradeButton()->click();
        QVERIFY(win.u->progressBar()->value() < 96);
        QVERIFY(win.u->recovering());
        QCOMPARE(win.u->statusLabel()->text(), langText("norva.inLoader"));
        QTest::qWait(400);
        QVERIFY(win.amp().mode() == VirtualAmp::Mode::Loader);

        win.amp().config().unplugAfter = 0;
        win.u->upgradeButton()->click();
        QCOMPARE(win.u->progressBar()->value(), 100);
        QTRY_VERIFY_WITH_TIMEOUT(
            win.w->service()->isOpen() && paramStore().param.version == 0x010204u, 10000);
    }

    // A loader that holds other bytes than the file is not told to start them; the window says
    // what happened and that the unit waits for the recovery path.
    void aChecksumMismatchLeavesTheUnitWaiting()
    {
        SimConfig cfg;
        cfg.rebootMs = 100;
        Upgrade win(cfg);
        QVERIFY(win.sync());
        win.w->slot_indexSelected(11, QString());
        win.browse(win.file(QStringLiteral("Brisa-3_APP_V1.2.4.bin"), 3200));
        // One block arrives damaged in the loader (a bit flipped on the way in).
        win.amp().onRequest = [&win](const CommPacket &req) {
            if (req.CmdCode == CmdCode_Iap_WriteApp && req.data[0] == 8 * 50) {
                auto &damaged = const_cast<CommPacket &>(req); // the amplifier's own copy
                damaged.data[5] ^= 1u;
                FillCrc(damaged);
            }
        };
        win.u->upgradeButton()->click();
        win.amp().onRequest = nullptr;
        QCOMPARE(win.amp().countOf(CmdCode_Iap_SendAppinfo), 0u);
        QCOMPARE(win.u->statusLabel()->text(), langText("norva.crcMismatch"));
        QVERIFY(win.u->recovering());
        win.u->upgradeButton()->click();
        QCOMPARE(win.u->progressBar()->value(), 100);
    }

    void upgradeThroughTheWindow()
    {
        SimConfig cfg;
        cfg.rebootMs = 100;
        Upgrade win(cfg);
        QVERIFY(win.sync());
        win.w->slot_indexSelected(11, QString());
        win.browse(win.file(QStringLiteral("Brisa-3_APP_V1.2.4.bin"), 1000));
        win.u->upgradeButton()->click();
        QCOMPARE(win.u->progressBar()->value(), 100);
        // Done, and where the tune was backed up before the upgrade.
        const QStringList status = win.u->statusLabel()->text().split(QLatin1Char('\n'));
        QCOMPARE(status.first(), QStringLiteral("Update Ok!!!"));
        QCOMPARE(status.value(1), langText("norva.backupSaved"));
        QVERIFY(QFileInfo::exists(status.value(2) + QStringLiteral("/scenes.amx")));
        QVERIFY(win.u->upgradeButton()->isEnabled());
        QVERIFY(win.w->service()->autoConnect);
        // The top bar reconnects by itself and reads the new version.
        QTRY_VERIFY_WITH_TIMEOUT(
            win.w->service()->isOpen() && paramStore().param.version == 0x010204u, 10000);

        // A file larger than the loader's buffer is refused before anything is sent.
        win.amp().clearHistory();
        win.chosen.clear();
        win.u->pathField()->setText(
            win.file(QStringLiteral("Brisa-3_APP_V1.2.5.bin"), 1048576 + 1));
        QString seen;
        answerNextBox(QMessageBox::Ok, &seen);
        win.u->upgradeButton()->click();
        QTRY_COMPARE(seen, QStringLiteral("Brisa-3_APP_V1.2.5.bin: larger than 1048576 bytes"));
        QCOMPARE(win.amp().countOf(0x60000004), 0u); // no reset into the loader

        // So is one that would lose its last bytes on the way: the link carries whole words.
        win.u->pathField()->setText(win.file(QStringLiteral("Brisa-3_APP_V1.2.6.bin"), 1001));
        answerNextBox(QMessageBox::Ok, &seen);
        win.u->upgradeButton()->click();
        QTRY_COMPARE(seen, QStringLiteral("Brisa-3_APP_V1.2.6.bin: its size, 1001 bytes, is not "
                                          "a whole number of 4-byte words"));
        QCOMPARE(win.amp().countOf(0x60000004), 0u);
        QVERIFY(win.w->service()->autoConnect);
    }
};

QTEST_MAIN(tst_upgradewindow)
#include "tst_upgradewindow.moc"
