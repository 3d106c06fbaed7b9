// The scene manager window inside the main window, against the virtual amplifier: slot states
// and colours, the slot operations, and the scene files.
#include "LanguageManager.h"
#include "MainWindowBench.h"
#include "ResourceImages.h"
#include "SceneFiles.h"
#include "SceneNames.h"
#include "WholeFile.h"
#include "eqBtn.h"
#include "mScenesManager.h"
#include "mVolume.h"
#include "mVolume_knob.h"
#include "outchn_main.h"

#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstring>

namespace
{

// Every backup folder made for the fixture's amplifier, oldest first.
QStringList backupFolders(Window &win)
{
    QDir dir(TuneBackup::rootDir() + QLatin1Char('/') + TuneBackup::amplifierKey(win.w->service()));
    QStringList out;
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        out << dir.filePath(name);
    return out;
}

struct Scenes : Window {
    explicit Scenes(const SimConfig &cfg = SimConfig()) : Window(cfg)
    {
        m = w->sceneManager();
        m->askFileName = [this](bool, const QString &, const QString &) { return fileName; };
    }
    // Slots 1 and 3 (index 0 and 2) stored, slot 3 playing.
    void storeTwoScenes()
    {
        amp().param().scene_mask = 0b101;
        amp().param().scene_index = 2;
        amp().slot(0).chn[0].volOut = -11.0f;
        amp().slot(2).chn[0].volOut = -22.0f;
        amp().param().chn[0].volOut = -22.0f;
    }
    void run(int op) { m->operationButton(op)->click(); }
    // Save All into path, then read the file back.
    bool saveAll(const QString &path, AmxFile *out)
    {
        fileName = path;
        answerNextBox(QMessageBox::Ok);
        run(6);
        QFile f(path);
        return f.open(QIODevice::ReadOnly) && parseAmx(f.readAll(), out);
    }
    mScenesManager *m;
    QString fileName;
};

} // namespace

class tst_scenemanager : public QObject
{
    Q_OBJECT
    QTemporaryDir m_cwd;

private slots:
    void initTestCase() { QDir::setCurrent(m_cwd.path()); }

    // The playing and the selected slot are told apart by marks that stand out on the orange
    // (black: over 4.5:1), not only by the digit's colour; names are kept per amplifier, shown
    // under the slots and written beside every backup.
    void slotMarksAndNames()
    {
        Scenes win;
        win.storeTwoScenes();
        QVERIFY(win.sync());
        win.w->slot_indexSelected(1, QString());
        mScenesManager *m = win.m;
        m->slotButton(0)->click();
        for (int i = 0; i < kSceneSlots; ++i) {
            QCOMPARE(m->playingMark(i)->isVisible(), i == 2);
            QCOMPARE(m->selectedMark(i)->isVisible(), i == 0);
        }
        const QImage orange = resImage(QStringLiteral("Common/orange.png")).toImage();
        double r = 0, g = 0, b = 0;
        for (int y = 0; y < orange.height(); ++y)
            for (int x = 0; x < orange.width(); ++x) {
                const QColor c = orange.pixelColor(x, y);
                r += c.redF(), g += c.greenF(), b += c.blueF();
            }
        const double n = double(orange.width()) * orange.height();
        auto linear = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        const double lum = 0.2126 * linear(r / n) + 0.7152 * linear(g / n) + 0.0722 * linear(b / n);
        QVERIFY2((lum + 0.05) / 0.05 >= 4.5, qPrintable(QString::number(lum)));
        QCOMPARE(m->playingMark(2)->palette().color(QPalette::WindowText), QColor(Qt::black));
        QVERIFY(m->slotButton(2)->accessibleName().contains(QStringLiteral("playing")));

        m->nameSlot(2, QStringLiteral("  Bass\ndemo\t\u2028 "));
        QCOMPARE(m->nameLabel(2)->toolTip(), QStringLiteral("Bass demo"));
        m->nameSlot(0, QString(40, QLatin1Char('x')));
        QCOMPARE(m->nameLabel(0)->toolTip().size(), 32);
        QVERIFY(m->nameLabel(0)->fontMetrics().horizontalAdvance(m->nameLabel(0)->text()) <=
                m->nameLabel(0)->width());
        // Cut short on its label, the name is told whole where the pointer rests: the slot.
        QVERIFY(m->nameLabel(0)->text() != QString(32, QLatin1Char('x')));
        QVERIFY2(m->slotButton(0)->toolTip().startsWith(QString(32, QLatin1Char('x')) +
                                                        QLatin1Char('\n')),
                 qPrintable(m->slotButton(0)->toolTip()));
        QVERIFY(!m->slotButton(2)->toolTip().contains(QStringLiteral("Bass demo")));
        m->nameSlot(0, QStringLiteral("   "));
        QVERIFY(m->nameLabel(0)->toolTip().isEmpty());
        const QString unit = win.w->service()->unitKey();
        QCOMPARE(scenenames::name(unit, 2), QStringLiteral("Bass demo"));
        QVERIFY(scenenames::name(unit + QStringLiteral("x"), 2).isEmpty()); // another amplifier

        QString savedTo;
        QVERIFY(m->backUpBeforeRisk(&savedTo));
        QFile names(savedTo + QStringLiteral("/scene-names.txt"));
        QVERIFY(names.open(QIODevice::ReadOnly));
        QCOMPARE(names.readAll(), QByteArray("slot 3: Bass demo\n"));
        m->nameSlot(2, QString());
    }

    void slotStates()
    {
        Scenes win;
        win.storeTwoScenes();
        QVERIFY(win.sync());
        win.w->slot_indexSelected(1, QString());
        mScenesManager *m = win.m;
        QVERIFY(m->isVisible());
        QCOMPARE(m->windowModality(), Qt::ApplicationModal);
        for (int i = 0; i < kSceneSlots; ++i)
            QVERIFY(m->slotButton(i)->isVisible());

        m->slotButton(2)->click(); // the playing slot: no delete
        QVERIFY(!m->operationButton(3)->isEnabled());
        QVERIFY(m->operationButton(0)->isEnabled());
        QVERIFY(m->slotButton(2)->styleSheet().contains(QLatin1String("color:red")));
        QVERIFY(m->slotButton(0)->isChecked());
        QVERIFY(!m->slotButton(1)->isChecked());

        m->slotButton(0)->click();
        QVERIFY(m->operationButton(3)->isEnabled());
        QVERIFY(m->slotButton(2)->styleSheet().contains(QLatin1String("color:green")));
        QCOMPARE(m->operationButton(0)->text(), QStringLiteral("Preset[1]"));

        m->slotButton(1)->click(); // empty: gray, only loading a file into it
        QVERIFY(m->slotButton(1)->styleSheet().contains(QLatin1String("gray.png")));
        QVERIFY(!m->operationButton(0)->isEnabled());
        QVERIFY(m->operationButton(5)->isEnabled());
        QVERIFY(m->operationButton(6)->isEnabled());
        QVERIFY(m->progressBar()->value() <= 100);
    }

    void recallWriteDelete()
    {
        Scenes win;
        win.storeTwoScenes();
        QVERIFY(win.sync());
        mScenesManager *m = win.m;

        m->slotButton(0)->click();
        win.run(0); // Preset: the amplifier plays slot 1, the window takes it over
        QCOMPARE(win.amp().param().scene_index, 0);
        QCOMPARE(paramStore().param.chn[0].volOut, -11.0f);
        QCOMPARE(win.w->strip(0)->volume()->knob()->value(), -11.0f);

        m->slotButton(4)->click();
        win.run(2); // Write the working scene into slot 5
        QCOMPARE(win.amp().slot(4).chn[0].volOut, -11.0f);
        QVERIFY(paramStore().param.scene_mask & (1u << 4));
        QVERIFY(m->slotButton(4)->isChecked());

        m->slotButton(2)->click();
        answerNextBox(QMessageBox::Ok); // are you sure?
        QString done;
        QTimer::singleShot(400, [&done] { answerNextBox(QMessageBox::Ok, &done); });
        win.run(3);
        QTRY_COMPARE(done, QStringLiteral("Scene Deleted!"));
        QCOMPARE(win.amp().param().scene_mask & (1u << 2), 0u);
        QCOMPARE(m->selectedSlot(), -1);
        QCOMPARE(m->positionLabel()->text(), QStringLiteral("Preset  POS[0]"));
        for (int i = 0; i <= 5; ++i)
            QVERIFY(!m->operationButton(i)->isEnabled());
    }

    void sceneFiles()
    {
        Scenes win;
        win.storeTwoScenes();
        QVERIFY(win.sync());
        QTemporaryDir dir;
        win.fileName = dir.filePath(QStringLiteral("one.amp"));
        win.m->slotButton(0)->click();
        QString saved;
        answerNextBox(QMessageBox::Ok, &saved);
        win.run(4);                                               // slot 1 to a file
        QCOMPARE(saved, QStringLiteral("Save Scene File OK!!!")); // the whole sentence, readable
        QFile one(win.fileName);
        QVERIFY(one.open(QIODevice::ReadOnly));
        QByteArray image = one.readAll();
        QCOMPARE(image.size(), kAmpBytes);
        gcsx_scene scene;
        QVERIFY(parseAmp(image, &scene));
        QCOMPARE(scene.chn[0].volOut, -11.0f);

        // Loaded into slot 2: the working copy, the amplifier's slot and its sound.
        win.m->slotButton(1)->click();
        answerNextBox(QMessageBox::Ok);
        win.run(5);
        QCOMPARE(win.amp().slot(1).chn[0].volOut, -11.0f);
        QCOMPARE(win.amp().param().scene_index, 1);
        QCOMPARE(paramStore().param.chn[0].volOut, -11.0f);

        // A file shorter than a scene is refused.
        QFile shortFile(dir.filePath(QStringLiteral("short.amp")));
        QVERIFY(shortFile.open(QIODevice::WriteOnly));
        shortFile.write(image.left(kAmpBytes - 1));
        shortFile.close();
        win.fileName = shortFile.fileName();
        QString seen;
        answerNextBox(QMessageBox::Ok, &seen);
        win.run(5);
        QTRY_VERIFY(seen.startsWith(QStringLiteral("Inactive file")));
        QVERIFY2(seen.contains(QStringLiteral("short.amp was not loaded: it holds 11907 bytes")),
                 qPrintable(seen));

        // All slots to a file and back onto an emptied amplifier.
        AmxFile amx;
        QVERIFY(win.saveAll(dir.filePath(QStringLiteral("all.amx")), &amx));
        QCOMPARE(amx.slotCount, 10);
        QCOMPARE(amx.scenes[2].chn[0].volOut, -22.0f);
        win.amp().slot(2).chn[0].volOut = 0.0f;
        QString done;
        answerNextBox(QMessageBox::Ok);
        answerNextBox(QMessageBox::Ok, &done);
        win.run(7);
        QCOMPARE(win.amp().slot(2).chn[0].volOut, -22.0f);
        QVERIFY(!win.m->statusLabel()->isVisible());
        // What the amplifier held was backed up first, and the last box says where.
        const QStringList backups = backupFolders(win);
        QCOMPARE(backups.size(), 1);
        QTRY_VERIFY(done.contains(backups.first()));
        QFile backup(backups.first() + QStringLiteral("/scenes.amx"));
        QVERIFY(backup.open(QIODevice::ReadOnly));
        QVERIFY(parseAmx(backup.readAll(), &amx));
        QCOMPARE(amx.scenes[2].chn[0].volOut, 0.0f);
        QCOMPARE(amx.mask, 0b111u); // slots 1 and 3, and 2 loaded from the file above
        QCOMPARE(QFileInfo(backups.first() + QStringLiteral("/parameters.dump")).size(),
                 qint64(kParamBytes));
    }

    // A file holding a value no editor could set is refused with the place named, before
    // the amplifier hears anything and before the screen changes.
    void hostileFilesAreRefused_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("slotCount");
        QTest::addColumn<QString>("message");
        QTest::newRow("one scene, gain 40 dB") << 5 << 0 << "channel 3, band 7 gain is 40";
        QTest::newRow("all slots, NaN delay in slot 2")
            << 7 << 10 << "scene 2: channel 12, delay is not a number";
        QTest::newRow("all slots, slot count 0") << 7 << 0 << "its slot count is 0";
    }
    void hostileFilesAreRefused()
    {
        QFETCH(int, operation);
        QFETCH(int, slotCount);
        QFETCH(QString, message);
        Scenes win;
        win.storeTwoScenes();
        QVERIFY(win.sync());
        QTemporaryDir dir;
        gcsx_scene scene = defaultScene();
        QByteArray image;
        if (operation == 5) {
            scene.chn[2].filter[6].G = 40.0f;
            image = ampImage(&scene);
        } else {
            image = newAmxImage(defaultParam());
            scene.chn[11].delay = std::nanf("");
            setAmxScene(image, 1, &scene);
            finishAmxImage(image, 0b11, slotCount);
        }
        win.fileName = dir.filePath(QStringLiteral("hostile.file"));
        QFile f(win.fileName);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(image) == image.size());
        f.close();
        const gcsx_param before = paramStore().param;
        const gcsx_param held = win.amp().param();
        const gcsx_scene slot2 = win.amp().slot(1);
        win.m->slotButton(1)->click();
        QString seen;
        answerNextBox(QMessageBox::Ok, &seen);
        win.run(operation);
        QTRY_VERIFY(!seen.isEmpty());
        QVERIFY2(seen.contains(message), qPrintable(seen));
        QVERIFY(seen.contains(QStringLiteral("Nothing was sent or changed")));
        QCOMPARE(std::memcmp(&before, &paramStore().param, kParamBytes), 0);
        QCOMPARE(std::memcmp(&held, &win.amp().param(), kParamBytes), 0);
        QCOMPARE(std::memcmp(&slot2, &win.amp().slot(1), kSceneBytes), 0);
        QVERIFY(backupFolders(win).isEmpty());
    }

    // A slot that cannot be read: Save All writes no file and names the slot; a backup before
    // a restore is refused, and the restore goes on only if the user says so.
    void lostSlotsAreNoBackup()
    {
        Scenes win;
        win.storeTwoScenes();
        QVERIFY(win.sync());
        win.amp().onRequest = [](const CommPacket &req) {
            if (req.CmdCode == CmdCode_Scene_TransIdx && req.data[0] == 2)
                const_cast<CommPacket &>(req).Crc ^= 1u; // damaged on the way: refused
        };
        QTemporaryDir dir;
        win.fileName = dir.filePath(QStringLiteral("all.amx"));
        QString seen;
        answerNextBox(QMessageBox::Ok, &seen);
        win.run(6);
        QTRY_COMPARE(seen, langText("norva.slotUnreadable").arg(3));
        QVERIFY(!QFileInfo::exists(win.fileName));

        // Load All of a good file: the backup fails, the user declines, nothing is written.
        {
            QFile f(win.fileName);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QByteArray image = newAmxImage(paramStore().param);
            setAmxScene(image, 0, &paramStore().param);
            finishAmxImage(image, 1u, 10);
            f.write(image);
        }
        win.amp().clearHistory();
        QString asked;
        answerNextBox(QMessageBox::Ok, &asked);
        answerNextBox(QMessageBox::No, &seen);
        win.run(7);
        QTRY_VERIFY(seen.startsWith(langText("norva.backupFailed")));
        QVERIFY2(asked.endsWith(QLatin1Char('\n') + langText("norva.loadAllReplaces")),
                 qPrintable(asked));
        QCOMPARE(win.amp().countOf(CmdCode_FxParam_TransferWrite), 0u);
        QVERIFY(backupFolders(win).isEmpty());
        win.amp().onRequest = nullptr;
    }

    // A slot that does not keep what was written is reported by number, and the read-back shows
    // in the status line while it runs.
    void aWriteIsReadBack()
    {
        Scenes win;
        QVERIFY(win.sync());
        win.w->slot_indexSelected(1, QString());
        QTest::mouseClick(win.m->slotButton(3), Qt::LeftButton);
        QString status;
        int selects = 0;
        VirtualAmp &amp = win.amp();
        amp.onRequest = [&](const CommPacket &req) {
            if (req.CmdCode == CmdCode_Scene_TransIdx && ++selects == 2) {
                status = win.m->statusLabel()->text();
                amp.slot(3).chn[0].delay = 7.0f;
            }
        };
        QString seen;
        answerNextBox(QMessageBox::Ok, &seen);
        win.run(2);
        amp.onRequest = nullptr;
        QTRY_COMPARE(seen, langText("norva.verifyFailed").arg(4));
        QVERIFY(status.contains(langText("norva.verifying")));
        QVERIFY(!win.m->statusLabel()->isVisible());
        QVERIFY(win.m->operationButton(2)->isEnabled());
    }

    // Writing a slot does not make it play: the window shows the slot the amplifier plays, so
    // Delete stays refused for that one and allowed for the one just written.
    void aWriteLeavesThePlayingSlot_data()
    {
        QTest::addColumn<int>("productId");
        QTest::newRow("0x0101") << 0x0101;
        QTest::newRow("0x0102 (channel pairs)") << 0x0102;
    }
    void aWriteLeavesThePlayingSlot()
    {
        QFETCH(int, productId);
        SimConfig cfg;
        cfg.productId = uint16_t(productId);
        Scenes win(cfg);
        win.storeTwoScenes(); // slot 3 plays
        QVERIFY(win.sync());
        win.w->slot_indexSelected(1, QString());
        QTest::mouseClick(win.m->slotButton(1), Qt::LeftButton);
        win.run(2);
        QCOMPARE(win.amp().param().scene_mask, 0b111u);
        QCOMPARE(win.amp().param().scene_index, 2);
        QCOMPARE(paramStore().param.scene_index, 2);
        QVERIFY(win.m->operationButton(3)->isEnabled()); // delete the slot just written
        QTest::mouseClick(win.m->slotButton(2), Qt::LeftButton);
        QVERIFY(!win.m->operationButton(3)->isEnabled()); // not the one that plays
    }

    // The buttons stay disabled for the whole operation, even when a reconnect inside it runs a
    // sync that refreshes the window; a second click meanwhile starts nothing.
    void busyUntilTheOperationEnds()
    {
        Scenes win;
        win.storeTwoScenes();
        QVERIFY(win.sync());
        QTemporaryDir dir;
        win.fileName = dir.filePath(QStringLiteral("all.amx"));
        bool enabledInside = false;
        int selects = 0;
        win.amp().onRequest = [&](const CommPacket &req) {
            if (req.CmdCode != CmdCode_Scene_TransIdx || ++selects != 1)
                return;
            win.w->slot_updateParamScene(&paramStore().param); // as the nested sync does
            enabledInside =
                win.m->operationButton(6)->isEnabled() || win.m->slotButton(0)->isEnabled();
            win.run(6); // refused while busy
        };
        answerNextBox(QMessageBox::Ok);
        win.run(6);
        win.amp().onRequest = nullptr;
        QVERIFY(!enabledInside);
        QCOMPARE(selects, 2); // slots 1 and 3, read once each
        QVERIFY(win.m->operationButton(6)->isEnabled());
    }

    // A volume the program repaired at the sync is no change of the scene.
    void aRepairIsNoChange()
    {
        SimConfig cfg;
        cfg.productId = 0x0102;
        Scenes win(cfg);
        win.amp().param().chn[4].volOut = 9.0f;
        QVERIFY(win.sync());
        QCOMPARE(win.amp().param().chn[4].volOut, -6.0f);
        QVERIFY(!win.m->sceneModified());
    }

    // Backups are kept per amplifier, the newest twenty.
    void backupsAreKeptTwentyDeep()
    {
        Scenes win;
        QVERIFY(win.sync());
        const QString amp =
            TuneBackup::rootDir() + QLatin1Char('/') + TuneBackup::amplifierKey(win.w->service());
        for (int i = 0; i < 25; ++i)
            QVERIFY(QDir().mkpath(
                amp + QStringLiteral("/2020-01-01_00-00-%1").arg(i, 2, 10, QLatin1Char('0'))));
        QString savedTo;
        QVERIFY(win.m->backUpBeforeRisk(&savedTo));
        const QStringList kept = backupFolders(win);
        QCOMPARE(kept.size(), TuneBackup::kKeep);
        QVERIFY(kept.contains(savedTo));
        QVERIFY(!kept.contains(amp + QStringLiteral("/2020-01-01_00-00-05")));
        QVERIFY(kept.contains(amp + QStringLiteral("/2020-01-01_00-00-24")));
    }

    // Rotation goes by the order the backups were made in, whatever the clock said when it
    // named them, and touches nothing but its own folders: not a link to the user's work, not
    // a folder of the user's that happens to sit there.
    void rotationKeepsTheNewestAndOnlyItsOwn()
    {
        Scenes win;
        QVERIFY(win.sync());
        const QString amp =
            TuneBackup::rootDir() + QLatin1Char('/') + TuneBackup::amplifierKey(win.w->service());
        QTemporaryDir home;
        const QString thesis = home.filePath(QStringLiteral("thesis"));
        QVERIFY(QDir().mkpath(thesis) && writeWholeFile(thesis + QStringLiteral("/ch1.tex"), "x"));
        QVERIFY(QDir().mkpath(amp + QStringLiteral("/0000-mine")));
        QVERIFY(QFile::link(thesis, amp + QStringLiteral("/0000-link")));
        QVERIFY(QFile::link(thesis, amp + QStringLiteral("/2000-01-01_00-00-00")));
        QString savedTo;
        for (int i = 0; i < TuneBackup::kKeep + 3; ++i) { // a clock running backwards
            TuneBackup::clock = [i] {
                return QDateTime(QDate(2030, 1, 1), QTime(0, 0)).addSecs(-60 * i);
            };
            QVERIFY(win.m->backUpBeforeRisk(&savedTo));
        }
        TuneBackup::clock = [] { return QDateTime::currentDateTime(); };
        const QStringList kept = backupFolders(win);
        QVERIFY(kept.contains(savedTo));
        QCOMPARE(savedTo, amp + QStringLiteral("/2029-12-31_23-38-00"));      // the last made
        QVERIFY(kept.contains(amp + QStringLiteral("/2029-12-31_23-57-00"))); // 20th from last
        QVERIFY(!kept.contains(amp + QStringLiteral("/2029-12-31_23-58-00")));
        QVERIFY(!kept.contains(amp + QStringLiteral("/2030-01-01_00-00-00"))); // the first made
        QVERIFY(QFileInfo::exists(thesis + QStringLiteral("/ch1.tex")));
        QVERIFY(QFileInfo(amp + QStringLiteral("/0000-link")).isSymLink());
        QVERIFY(QFileInfo(amp + QStringLiteral("/0000-mine")).isDir());

        // Two within a second keep apart, also under a data folder with a '~' in its path.
        const QString root = TuneBackup::rootDir();
        TuneBackup::setRootDir(home.filePath(QStringLiteral("data~old/backups")));
        TuneBackup::clock = [] { return QDateTime(QDate(2031, 5, 1), QTime(12, 0)); };
        QString a, b;
        QVERIFY(win.m->backUpBeforeRisk(&a) && win.m->backUpBeforeRisk(&b));
        TuneBackup::clock = [] { return QDateTime::currentDateTime(); };
        TuneBackup::setRootDir(root);
        QCOMPARE(b, a + QStringLiteral("~2"));
        QVERIFY(QFileInfo::exists(b + QStringLiteral("/scenes.amx")));
    }

    void sixSlotModel()
    {
        SimConfig cfg;
        cfg.modelCode = 0x4800A331;
        Scenes win(cfg);
        QVERIFY(win.sync());
        win.w->slot_indexSelected(1, QString());
        for (int i = 0; i < kSceneSlots; ++i)
            QCOMPARE(win.m->slotButton(i)->isVisible(), i < 6);
        QTemporaryDir dir;
        AmxFile amx;
        QVERIFY(win.saveAll(dir.filePath(QStringLiteral("all.amx")), &amx));
        QCOMPARE(amx.slotCount, 6);
    }
};

QTEST_MAIN(tst_scenemanager)
#include "tst_scenemanager.moc"
