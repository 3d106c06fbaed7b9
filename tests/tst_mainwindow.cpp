// The main window, the top bar and the About window against the virtual amplifier, and the
// program itself started as a user starts it.
#include "AboutForm.h"
#include "ChannelCopyActions.h"
#include "DoubleSpinBox.h"
#include "EditRouting.h"
#include "HistoryActions.h"
#include "LanguageManager.h"
#include "LinkConfig.h"
#include "MainLayout.h"
#include "MainWindowBench.h"
#include "MeasureActions.h"
#include "MenuCommand.h"
#include "MicConfPanel.h"
#include "MicMainPanel.h"
#include "ParamStore.h"
#include "SimRig.h"
#include "StatusLine.h"
#include "TransferBar.h"
#include "WholeFile.h"
#include "ampform.h"
#include "dspctrlservice.h"
#include "eqBtn.h"
#include "eqParam.h"
#include "filterInput.h"
#include "mBTL.h"
#include "mHlpf.h"
#include "mScenesManager.h"
#include "mScenesManager_com.h"
#include "mVolume.h"
#include "mVolume_knob.h"
#include "mVolume_numdb.h"
#include "mVolume_numdb_lineedit.h"
#include "menuindex.h"
#include "outchn_delay.h"
#include "outchn_delay_out.h"
#include "outchn_main.h"
#include "outchn_router.h"
#include "outchn_router_out.h"
#include "outchn_router_out_inlevel.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <cstring>
#include <sys/stat.h>

class tst_mainwindow : public QObject
{
    Q_OBJECT
    QTemporaryDir m_cwd;

private slots:
    void initTestCase()
    {
        QDir::setCurrent(m_cwd.path()); // config.dat and k7.dat land here
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_cwd.path()));
    }

    void layoutNumbers_data()
    {
        QTest::addColumn<int>("outputs");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("stripX1");
        QTest::addColumn<int>("stripWidth");
        QTest::addColumn<int>("stripTop");
        QTest::newRow("12") << 12 << 6 << 164 << 152 << 664;
        QTest::newRow("8") << 8 << 4 << 248 << 224 << 664;
        QTest::newRow("6") << 6 << 3 << 365 << 230 << 664;
        QTest::newRow("3 (margins of 4)") << 3 << 1 << 760 << 400 << 664;
        QTest::newRow("2") << 2 << 1 << 1310 << 260 << 664;
        QTest::newRow("1 (no BTL row)") << 1 << 0 << -1 << 1220 << 941;
        QTest::newRow("15 from a broken code") << 15 << 6 << 164 << 152 << 664;
        QTest::newRow("0 from a broken code") << 0 << 0 << -1 << 1220 << 941;
    }
    void layoutNumbers()
    {
        QFETCH(int, outputs);
        QFETCH(int, buttons);
        QFETCH(int, stripX1);
        QFETCH(int, stripWidth);
        QFETCH(int, stripTop);
        const MainLayout l = MainLayout::compute(outputs);
        QCOMPARE(l.btl.size(), buttons);
        QCOMPARE(l.strips.first().width(), stripWidth);
        QCOMPARE(l.strips.first().y(), stripTop);
        QCOMPARE(l.strips.first().height(), 1080 - stripTop - 6);
        if (stripX1 >= 0)
            QCOMPARE(l.strips.at(1).x(), stripX1);
        if (buttons == 6)
            QCOMPARE(l.btl.first(), QRect(125, 635, 69, 23)); // 0 + (320 - 69) / 2
        QCOMPARE(l.masterCaption, QRect(1738, 49, 153, 26));
        QCOMPARE(l.muteButton, QRect(1784, 284, 60, 30));
        QCOMPARE(l.hpfEditor, QRect(1732, 343, 179, 130));
    }

    void placementOnTheScreen()
    {
        QCOMPARE(mainWindowPlacement(QRect(0, 0, 1920, 1080)), QRect(277, 156, 1366, 768));
        QCOMPARE(mainWindowPlacement(QRect(0, 0, 1280, 720)), QRect(0, 0, 1280, 720));
        QCOMPARE(mainWindowPlacement(QRect(1920, 0, 1920, 1080)), QRect(277, 156, 1366, 768));
    }

    void syncTakesOverTheParameters()
    {
        SimConfig cfg;
        cfg.modelCode = 0x6800BB31; // 6 inputs x 8 outputs
        Window win(cfg);
        win.amp().param().vol_output = -7.0f;
        win.amp().param().on_output = 0.0f;
        win.amp().param().chn[3].volOut = 2.0f; // nothing a channel can play
        QVERIFY(win.sync());
        QCOMPARE(paramStore().outputCount, 8);
        QCOMPARE(paramStore().inputCount, 6);
        QCOMPARE(paramStore().param.chn[3].volOut, -6.0f);
        QCOMPARE(win.amp().param().chn[3].volOut, -6.0f);
        QCOMPARE(win.amp().countOf(CmdCode_OutChnVol), 1u);
        QCOMPARE(win.w->masterVolume()->knob()->value(), -7.0f);
        QVERIFY(win.w->muteButton()->isChecked());
        QCOMPARE(win.amp().countOf(CmdCode_MainVolume), 0u); // showing sends nothing
        int shown = 0;
        for (int i = 0; i < 6; ++i)
            shown += win.w->btlButton(i)->isVisibleTo(win.w.get());
        QCOMPARE(shown, 4);
    }

    // Emptying a number field (or typing what is no number) and pressing Enter puts back what
    // was shown and sends nothing: no default value reaches the amplifier.
    void emptiedFieldsSendNothing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        for (const char *field :
             {"master volume", "channel volume", "high-pass frequency", "strip delay",
              "delay window", "router level", "band frequency", "band gain", "microphone volume"})
            for (const char *typed : {"", "-", "x"})
                QTest::newRow(qPrintable(QStringLiteral("%1, typed '%2'")
                                             .arg(QLatin1String(field), QLatin1String(typed))))
                    << QString::fromLatin1(field) << QString::fromLatin1(typed);
    }
    void emptiedFieldsSendNothing()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        SimConfig cfg;
        cfg.karaoke = true;
        Window win(cfg);
        gcsx_param &held = win.amp().param();
        held.vol_output = -30.0f;
        held.chn[0].volOut = -12.0f;
        held.chn[0].delay = 2.5f;
        held.chn[0].in[0].InLevels[0] = -6.0f;
        held.chn[0].filter[0].G = 4.5f;
        held.chn[0].filter[kHpfIndex] = {4.0f, 5000.0f, -3.0f, crossoverQ(0), 3.0f};
        win.amp().subinfo().mic_vol = -5.0f;
        QVERIFY(win.sync());
        ampform &w = *win.w;
        QWidget *target = nullptr;
        if (field == QLatin1String("master volume"))
            target = w.masterVolume()->numdb()->field();
        if (field == QLatin1String("channel volume"))
            target = w.strip(0)->volume()->numdb()->field();
        if (field == QLatin1String("high-pass frequency"))
            target = w.hpfEditor()->freqField();
        if (field == QLatin1String("strip delay"))
            target = w.strip(0)->delayField();
        if (field == QLatin1String("delay window"))
            target = w.delayWindow()->row(0)->msField();
        if (field == QLatin1String("router level"))
            target = w.routerWindow()->column(0)->cell(0)->field();
        if (field == QLatin1String("band frequency"))
            target = w.bandEditors()->input(0)->field(0);
        if (field == QLatin1String("band gain"))
            target = w.bandEditors()->input(0)->field(2);
        if (field == QLatin1String("microphone volume"))
            target = w.micWindow()->confPanel()->field(0);
        auto *edit = qobject_cast<QLineEdit *>(target);
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(target))
            edit = spin->findChild<QLineEdit *>();
        QVERIFY(edit);
        target->window()->show();
        const QString shown = edit->text();
        const gcsx_param before = held;
        const gcsx_subinfo subBefore = win.amp().subinfo();
        const uint64_t requests = win.amp().requestCount() - win.amp().countOf(CmdCode_KeepAlive);

        target->setFocus();
        edit->selectAll();
        QTest::keyClick(target, Qt::Key_Delete);
        QTest::keyClicks(target, typed);
        QTest::keyClick(target, Qt::Key_Return);
        QTest::qWait(400); // the router sends a level 300 ms after the last change

        QCOMPARE(edit->text(), shown);
        QCOMPARE(win.amp().requestCount() - win.amp().countOf(CmdCode_KeepAlive), requests);
        QCOMPARE(std::memcmp(&before, &held, kParamBytes), 0);
        QCOMPARE(std::memcmp(&subBefore, &win.amp().subinfo(), kSubinfoBytes), 0);
        QCOMPARE(std::memcmp(&before, &paramStore().param, kSceneBytes), 0);
    }

    void edits()
    {
        Window win;
        QVERIFY(win.sync());
        win.w->masterVolume()->slot_valueChanged_db_knob(-9.5f);
        QCOMPARE(win.amp().param().vol_output, -9.5f);
        win.w->muteButton()->click();
        QCOMPARE(win.amp().param().on_output, 0.0f);
        win.w->topBar()->sourceSelector()->setCurrentIndex(2); // Bluetooth
        QCOMPARE(win.amp().param().in_source, 2);
    }

    void brokenModelCodeCountsAreClamped()
    {
        Window win;
        win.amp().param().model_code = 0xF000AA01; // 15 inputs, 0 outputs
        QVERIFY(win.sync());
        QCOMPARE(paramStore().outputCount, 1);
        QCOMPARE(paramStore().inputCount, 8);
        win.w->resize(1000, 600); // lays out without trouble
    }

    void deviceCheck()
    {
        Window good;
        QVERIFY(good.sync());
        QVERIFY(good.w->masterVolume()->isEnabled());
        QVERIFY(good.w->topBar()->sourceSelector()->isEnabled());

        SimConfig cfg;
        cfg.deviceInfo = false; // no family byte: not this family's device
        Window other(cfg);
        QString seen;
        answerNextBox(QMessageBox::Ok, &seen);
        QVERIFY(other.sync());
        QTRY_COMPARE(seen, QStringLiteral("The Device is not matched"));
        QVERIFY(!other.w->masterVolume()->isEnabled());
        QVERIFY(!other.w->topBar()->sourceSelector()->isEnabled());
        QVERIFY(!other.w->topBar()->connectButton()->isChecked());
        // Syncs while the box is up show no second box.
        other.w->service()->syncAll();
        other.w->service()->syncAll();
        QCOMPARE(other.w->findChildren<QMessageBox *>(QStringLiteral("deviceNotMatched")).size(),
                 1);
        answerNextBox(QMessageBox::Ok);
        QTRY_VERIFY(
            other.w->findChildren<QMessageBox *>(QStringLiteral("deviceNotMatched")).isEmpty());
    }

    // A unit that does not answer the information request is not taken for ours because an
    // earlier unit in the same session was.
    void aSilentUnitIsNotTakenForTheLastOne()
    {
        Window win;
        QVERIFY(win.sync());
        QVERIFY(win.w->masterVolume()->isEnabled());
        win.w->service()->closeDevice();
        win.amp().config().deviceInfo = false;
        QString seen;
        answerNextBox(QMessageBox::Ok, &seen);
        QVERIFY(win.sync());
        QTRY_COMPARE(seen, QStringLiteral("The Device is not matched"));
        QVERIFY(!win.w->masterVolume()->isEnabled());
    }

    // "q" with nothing connected changes nothing: no box, every editor as it was.
    void quitKeyWithoutAnAmplifier()
    {
        Window win;
        win.w->show();
        QTest::keyClick(win.w.get(), Qt::Key_Q);
        QTest::qWait(100);
        QVERIFY(win.w->masterVolume()->isEnabled());
        QVERIFY(win.w->findChildren<QMessageBox *>(QStringLiteral("deviceNotMatched")).isEmpty());
    }

    // English is chosen once: the whole reload runs one time.
    void languageMenuDeliversOnce()
    {
        Window win;
        QSignalSpy picked(win.w->topBar(), &menuindex::indexSelected);
        QMenu *language = win.w->topBar()->optionsMenu()->actions().value(0)->menu();
        QVERIFY(language);
        language->actions().value(0)->trigger();
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.first().at(0).toInt(), 20);
        win.w->topBar()->optionsMenu()->actions().value(1)->trigger(); // a plain entry: once too
        QCOMPARE(picked.count(), 2);

        // Every language the tables hold is offered, each in its own words whatever the one
        // chosen, with a mark on the one in use.
        QCOMPARE(language->actions().size(), 4);
        const char *const names[] = {"English", "Русский", "简体中文", "繁體中文"};
        for (int i : {3, 2, 1, 0, 1}) {
            language->actions().value(i)->trigger();
            QCOMPARE(picked.last().at(0).toInt(), 20 + i);
            for (int j = 0; j < 4; ++j) {
                QCOMPARE(language->actions().value(j)->text(), QString::fromUtf8(names[j]));
                QCOMPARE(language->actions().value(j)->isChecked(), j == i);
            }
        }
        language->actions().value(0)->trigger();
        QVERIFY(language->actions().value(0)->isChecked());
    }

    // Closing the window by the window manager (Alt+F4, its close button, a logout) asks the
    // same question and takes the same steps as the window's own close button.
    // Edits still queued for a slow unit go out before the device closes; what cannot within
    // the bound is said.
    void closingSendsWhatIsQueued()
    {
        for (bool unplugged : {false, true}) {
            Window win;
            QVERIFY(win.sync());
            win.amp().config().replyDelayMs = 20;
            for (int b = 0; b < 6; ++b) {
                paramStore().param.chn[0].filter[b].G = -float(b + 1);
                win.w->service()->queueFilter(0, b);
            }
            QVERIFY(win.w->service()->sendQueue().waiting() > 0);
            if (unplugged)
                win.amp().config().faults.push_back(fault(SimFault::NoReply, 1, UINT64_MAX));
            QString seen;
            if (unplugged)
                answerNextBox(QMessageBox::Ok, &seen);
            QVERIFY(win.w->close());
            QCOMPARE(win.exitCode, 0);
            if (unplugged) {
                QVERIFY2(seen.contains(QStringLiteral("could not be sent")), qPrintable(seen));
                continue;
            }
            for (int b = 0; b < 6; ++b)
                QCOMPARE(win.amp().param().chn[0].filter[b].G, -float(b + 1));
        }
    }

    // The program's own files never write through a link planted in their place: the link is
    // replaced by a regular file, and what it pointed to is untouched.
    void plantedLinksAreReplaced()
    {
        QTemporaryDir elsewhere;
        const QString thesis = elsewhere.filePath(QStringLiteral("thesis.tex"));
        QVERIFY(writeWholeFile(thesis, "my work"));
        for (const QString &own : {LinkConfig::defaultPath(), ampform::snapshotPath()}) {
            QFile::remove(own);
            QVERIFY(QFile::link(thesis, own));
        }
        {
            Window win;
            QVERIFY(win.sync());
            paramStore().linkX[0] = paramStore().linkX[1] = 2;
            win.w->edits()->slot_linkx_changed(); // saves the link groups
            QVERIFY(win.w->close());
        }
        QFile f(thesis);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("my work"));
        for (const QString &own : {LinkConfig::defaultPath(), ampform::snapshotPath()})
            QVERIFY2(!QFileInfo(own).isSymLink() && QFileInfo(own).isFile(), qPrintable(own));
        QCOMPARE(QFileInfo(ampform::snapshotPath()).size(), qint64(kParamBytes));
        QCOMPARE(QFileInfo(LinkConfig::defaultPath()).size(), qint64(LinkConfig::kBytes));
    }

    void closingByAnyRoute()
    {
        SimConfig cfg;
        cfg.productId = 0x0102;
        Window win(cfg);
        win.w->show();
        QVERIFY(win.sync());
        paramStore().param.chn[0].delay = 3.0f;
        QFile::remove(ampform::snapshotPath());
        answerNextBox(QMessageBox::No);
        QVERIFY(!win.w->close());
        QVERIFY(win.w->isVisible());
        QVERIFY(win.w->service()->isOpen());
        QCOMPARE(win.exitCode, -100);
        answerNextBox(QMessageBox::Yes);
        QVERIFY(win.w->close());
        QCOMPARE(win.exitCode, 0);
        QVERIFY(!win.w->service()->isOpen());
        QVERIFY(QFileInfo::exists(ampform::snapshotPath()));
    }

    // The program's own files live where the platform keeps such files; the link groups of
    // an earlier version are taken over from the start directory once, never over newer ones.
    void filesWhereThePlatformKeepsThem()
    {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QCOMPARE(LinkConfig::defaultPath(), config + QStringLiteral("/config.dat"));
        QCOMPARE(ampform::snapshotPath(), data + QStringLiteral("/k7.dat"));
        QVERIFY(QFileInfo(config).isDir() && QFileInfo(data).isDir());

        QTemporaryDir start;
        const QString old = start.filePath(QStringLiteral("config.dat"));
        const QString now = start.filePath(QStringLiteral("config/config.dat"));
        QDir(start.path()).mkdir(QStringLiteral("config"));
        QByteArray earlier(144, '\0'), newer(144, '\0');
        earlier[4] = earlier[8] = earlier[96 + 44] = 3; // channels 2 and 3 in Link X group 3
        newer[0] = 2;
        QVERIFY(!LinkConfig::takeOverOldFile(old, now)); // nothing to take over
        QVERIFY(writeWholeFile(old, earlier));
        QVERIFY(LinkConfig::takeOverOldFile(old, now));
        QVERIFY(!QFileInfo::exists(old));
        QFile f(now);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), earlier);
        f.close();
        QVERIFY(writeWholeFile(old, newer)); // a second old file does not replace it
        QVERIFY(!LinkConfig::takeOverOldFile(old, now));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), earlier);
        QVERIFY(QFileInfo::exists(old));
        QVERIFY(QFile::remove(now));

        // Anything that is not a link file stays where it is, and nothing links.
        QByteArray group6(144, '\0');
        group6[96] = 6;
        const QByteArray hostile[] = {QByteArray(250, 'x'), QByteArray(143, '\0'), group6,
                                      QByteArray(144, '\1')};
        for (const QByteArray &bytes : hostile) {
            QVERIFY(QFile::remove(old) && writeWholeFile(old, bytes));
            QVERIFY(!LinkConfig::takeOverOldFile(old, now));
            QVERIFY(QFileInfo::exists(old) && !QFileInfo::exists(now));
        }
        QVERIFY(QFile::remove(old));
        QCOMPARE(mkfifo(QFile::encodeName(old).constData(), 0600), 0);
        QVERIFY(!LinkConfig::takeOverOldFile(old, now)); // returns, rather than waiting on it
        QVERIFY(!QFileInfo::exists(now));
    }

    // The connection timers run only while they have work, at the pace they always had: open
    // attempts every 200 ms while disconnected, a keep-alive every 650 ms while synced, the
    // progress bar's 10 ms repaint while a transfer runs.
    void timersRunOnlyWhileTheyHaveWork()
    {
        SimConfig cfg;
        cfg.refuseOpen = true;
        Window win(cfg);
        menuindex *bar = win.w->topBar();
        const QTimer *connect = bar->connectTimer(), *keep = bar->keepAliveTimer();
        QVERIFY(connect->isActive());
        QCOMPARE(connect->interval(), 200);
        QVERIFY(!keep->isActive());
        QVERIFY(!win.w->service()->reportingProgress());

        bool repaintingDuringSync = false;
        win.amp().onRequest = [&](const CommPacket &) {
            repaintingDuringSync = repaintingDuringSync || win.w->service()->reportingProgress();
        };
        win.amp().config().refuseOpen = false; // plugged in: the next attempt opens and syncs
        QTRY_VERIFY_WITH_TIMEOUT(bar->isSynced(), 5000);
        win.amp().onRequest = nullptr;
        QVERIFY(repaintingDuringSync);
        QVERIFY(!win.w->service()->reportingProgress());
        QVERIFY(!connect->isActive());
        QVERIFY(keep->isActive());
        QCOMPARE(keep->interval(), 650);
        win.amp().clearHistory();
        QSignalSpy ticks(keep, &QTimer::timeout);
        QVERIFY(ticks.wait(2000));
        QCOMPARE(win.amp().countOf(CmdCode_KeepAlive), uint64_t(ticks.count()));

        win.w->service()->closeDevice();
        QVERIFY(connect->isActive());
        QVERIFY(!keep->isActive());
    }

    // The transfer bar beside the connect button draws what the service reports: full before
    // any transfer, and full again once a sync has run.
    void transferBarPaints()
    {
        SimConfig cfg;
        cfg.refuseOpen = true;
        Window win(cfg);
        auto *bar = win.w->topBar()->findChild<TransferBar *>();
        QVERIFY(bar);
        auto filled = [bar] {
            QImage image(bar->size(), QImage::Format_ARGB32);
            image.fill(Qt::black);
            bar->render(&image);
            const QColor inside(image.pixel(image.width() - 10, image.height() / 2));
            return inside.blue() > 200 && inside.red() < 60;
        };
        QVERIFY(filled());
        win.amp().config().refuseOpen = false;
        QTRY_VERIFY_WITH_TIMEOUT(win.w->topBar()->isSynced(), 5000);
        QCOMPARE(bar->fraction(), 1.0);
        QVERIFY(filled());
    }

    void debugKeySequence()
    {
        Window win;
        QTest::keyClicks(win.w.get(), QStringLiteral("deb"));
        QTest::keyClick(win.w.get(), Qt::Key_1); // not a letter: ignored
        QTest::keyClick(win.w.get(), Qt::Key_U, Qt::ShiftModifier);
        QTest::keyClick(win.w.get(), Qt::Key_G);
        QVERIFY(win.w->debugMode);
        QCOMPARE(win.w->topBar()->debugLabel()->text(), QStringLiteral("debug"));
        QTest::keyClick(win.w.get(), Qt::Key_Q);
        QVERIFY(!win.w->debugMode);
        QTest::keyClicks(win.w.get(), QStringLiteral("dexbug"));
        QVERIFY(!win.w->debugMode); // a letter in between breaks the word
    }

    void debugModeUnblocksAnUnknownDevice()
    {
        SimConfig cfg;
        cfg.deviceInfo = false;
        Window win(cfg);
        answerNextBox(QMessageBox::Ok);
        QVERIFY(win.sync());
        QTest::qWait(100);
        QTest::keyClicks(win.w.get(), QStringLiteral("debug"));
        QVERIFY(win.w->masterVolume()->isEnabled());
    }

    // The floating windows open centred on the main window and hang on it (transient
    // parent); the main window's size and place are kept for the next run.
    void floatingWindowsOpenOverTheMainWindow()
    {
        Window win;
        win.w->show();
        win.w->setGeometry(200, 150, 1366, 768);
        QVERIFY(QTest::qWaitForWindowExposed(win.w.get()));
        for (MenuCommand c : {MenuCommand::Router, MenuCommand::Delay, MenuCommand::Scenes}) {
            win.w->slot_indexSelected(int(c), QString());
            QWidget *shown = QApplication::activeModalWidget();
            QVERIFY(shown && shown != win.w.get());
            const QPoint off = shown->frameGeometry().center() - win.w->frameGeometry().center();
            QVERIFY2(off.manhattanLength() <= 2, qPrintable(shown->objectName()));
            QVERIFY(shown->windowHandle());
            QCOMPARE(shown->windowHandle()->transientParent(), win.w->windowHandle());
            shown->close();
        }
        QSettings().remove(QStringLiteral("window/geometry"));
        win.w->move(260, 140);
        win.w->slot_syswinop(2);
        QCOMPARE(win.exitCode, 0);
        QCOMPARE(QSettings().value(QStringLiteral("window/geometry")).toByteArray(),
                 win.w->saveGeometry());
    }

    // The program's own commands follow the language as the tables' texts do.
    void commandsFollowTheLanguage()
    {
        Window win;
        QVERIFY(win.sync());
        win.w->retranslate(LanguageManager::Russian);
        QCOMPARE(win.w->tuneHistory()->undoAction()->text(), QStringLiteral("Отменить"));
        QCOMPARE(win.w->copyActions()->mirrorAction()->text(),
                 QStringLiteral("Отразить слева направо"));
        // A window opened after the change speaks the new language, and again after the next.
        MeasureActions *m = win.w->measureActions();
        m->openMeasure();
        QCOMPARE(m->measureWindow()->windowTitle(), QStringLiteral("Измерить"));
        m->measureWindow()->close();
        win.w->retranslate(LanguageManager::SimplifiedChinese);
        QCOMPARE(win.w->tuneHistory()->compareAction()->text(), QStringLiteral("比较 A/B"));
        m->openCarTune();
        QCOMPARE(m->carTuneWindow()->windowTitle(), QStringLiteral("整车调音"));
        m->carTuneWindow()->close();
        win.w->retranslate(LanguageManager::English);
        QCOMPARE(win.w->tuneHistory()->undoAction()->text(), QStringLiteral("Undo"));
    }

    void exitWithoutQuestionOn0101()
    {
        Window win;
        QVERIFY(win.sync());
        QFile::remove(ampform::snapshotPath());
        paramStore().param.chn[0].delay = 3.0f; // changed and not stored: no question here
        win.w->slot_syswinop(2);
        QCOMPARE(win.exitCode, 0);
        QVERIFY(!win.w->service()->isOpen());
        QFile f(ampform::snapshotPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray snap = f.readAll();
        QCOMPARE(snap.size(), 12004);
        QCOMPARE(std::memcmp(snap.constData(), &paramStore().param, kParamBytes), 0);
    }

    void exitQuestionOn0102()
    {
        SimConfig cfg;
        cfg.productId = 0x0102;
        Window win(cfg);
        QVERIFY(win.sync());
        paramStore().param.chn[0].delay = 3.0f;
        answerNextBox(QMessageBox::No);
        win.w->slot_syswinop(2);
        QCOMPARE(win.exitCode, -100); // stays open
        QVERIFY(win.w->service()->isOpen());
        answerNextBox(QMessageBox::Yes);
        win.w->slot_syswinop(2);
        QCOMPARE(win.exitCode, 0);
    }

    void factoryResetCancelledSendsNothing()
    {
        Window win;
        QVERIFY(win.sync());
        // The keep-alive goes on while the box is up; nothing else may be sent.
        const auto sentOtherThanKeepAlive = [&win] {
            return win.amp().requestCount() - win.amp().countOf(CmdCode_KeepAlive);
        };
        const uint64_t before = sentOtherThanKeepAlive();
        QString seen;
        answerNextBox(QMessageBox::Cancel, &seen);
        win.w->slot_indexSelected(12, QString());
        QCOMPARE(seen, QStringLiteral("Are Sure To Restore Factory Setting ???\n") +
                           langText("norva.factoryResetErases"));
        QCOMPARE(sentOtherThanKeepAlive(), before);
        QCOMPARE(win.amp().countOf(CmdCode_FactoryReset), 0u);
    }

    void factoryResetConfirmed()
    {
        Window win;
        win.amp().param().chn[5].volOut = -25.0f;
        QVERIFY(win.sync());
        answerNextBox(QMessageBox::Ok);
        QTimer::singleShot(300, [] { answerNextBox(QMessageBox::Ok); });
        win.w->slot_indexSelected(12, QString());
        QCOMPARE(win.amp().countOf(CmdCode_FactoryReset), 1u);
        QCOMPARE(win.amp().countOf(CmdCode_RestoreFinish), 1u);
        QCOMPARE(win.amp().param().chn[5].volOut, 0.0f);
        QCOMPARE(paramStore().param.chn[5].volOut, 0.0f); // slot 0 read back into the window
    }

    // A reset the amplifier does not carry out, after the user confirmed it, is said.
    void factoryResetThatFailsIsSaid()
    {
        Window win;
        win.amp().param().chn[5].volOut = -25.0f;
        QVERIFY(win.sync());
        win.amp().onRequest = [](const CommPacket &req) {
            if (req.CmdCode == CmdCode_FactoryReset) {
                auto &taken = const_cast<CommPacket &>(req); // the amplifier's own copy
                taken.CmdCode = CmdCode_KeepAlive;
                FillCrc(taken);
            }
        };
        QString said;
        answerNextBox(QMessageBox::Ok);
        QTimer::singleShot(300, [&said] { answerNextBox(QMessageBox::Ok, &said); });
        win.w->slot_indexSelected(12, QString());
        win.amp().onRequest = nullptr;
        QCOMPARE(said, langText("norva.factoryResetFailed"));
        QCOMPARE(win.amp().param().chn[5].volOut, -25.0f);
        QCOMPARE(win.amp().countOf(CmdCode_RestoreFinish), 0u);
    }

    void aboutText()
    {
        initParamStore();
        QCOMPARE(AboutForm::aboutText().section(QStringLiteral("\r\n\r\n"), 1),
                 QStringLiteral("PC Version: V" NORVA_VERSION
                                "\r\n\r\nDSP Version: DSP V0.0.0\r\n\r\n") +
                     AboutForm::logHint());
        QVERIFY(AboutForm::logHint().contains(QStringLiteral("--log")));
        Window win;
        QVERIFY(win.sync());
        QVERIFY(win.w->aboutWindow()->shownText().contains(
            QStringLiteral("DSP Version:Brisa-3 DSP V1.2.3")));
        QVERIFY(AboutForm::aboutText().startsWith(QStringLiteral("Build [")));
    }

    // Short of room the status line shortens its label, never the value it reports; a value
    // too long on its own keeps both its ends.
    void statusLineKeepsTheValue_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("chars"); // the room, in average characters
        QTest::addColumn<QString>("shown");
        QTest::newRow("room for all") << "Sent: "
                                      << "Ch 3 band 7" << 40 << "Sent: Ch 3 band 7";
        QTest::newRow("the label gives way")
            << "Saved the backup of every scene to "
            << "Ch 3 band 7: 1000 Hz" << 26 << "…Ch 3 band 7: 1000 Hz";
        QTest::newRow("a long value keeps its ends")
            << "Export written: "
            << "a-very-long-measurement-file-name-from-the-car-ch5.txt" << 20 << "ch5.txt";
    }
    void statusLineKeepsTheValue()
    {
        QFETCH(QString, label);
        QFETCH(QString, value);
        QFETCH(int, chars);
        QFETCH(QString, shown);
        const QFontMetrics metrics{QFont()};
        const int width = chars * metrics.averageCharWidth();
        const QString fitted = StatusLine::fitted(label, value, metrics, width);
        QVERIFY2(metrics.horizontalAdvance(fitted) <= width, qPrintable(fitted));
        QVERIFY2(fitted.endsWith(shown.mid(1)) &&
                     (shown[0] != QChar(0x2026) || fitted.contains(QChar(0x2026))),
                 qPrintable(fitted));
    }

    // Ctrl+C says what it took: nothing else shows that it happened.
    void copySaysWhatItTook()
    {
        Window win;
        QVERIFY(win.sync());
        bool copied = false;
        for (QAction *a : win.w->actions())
            if (a->shortcut() == QKeySequence(QKeySequence::Copy)) {
                a->trigger();
                copied = true;
            }
        QVERIFY(copied);
        QVERIFY2(StatusLine::instance()->text().startsWith(
                     QStringLiteral("Copied: Ch 1's EQ bands and crossovers")),
                 qPrintable(StatusLine::instance()->text()));
    }

    void topBarRules()
    {
        SimConfig cfg;
        cfg.modelCode = 0x4800A501;
        Window win(cfg);
        QVERIFY(win.sync());
        QComboBox *src = win.w->topBar()->sourceSelector();
        QCOMPARE(src->count(), 1); // only the high-level input on this model

        paramStore().param.remote_ms = 13000;
        win.w->topBar()->retranslate();
        int checked = 0;
        for (QAction *a : win.w->topBar()->remoteTimeMenu()->actions())
            if (a->isChecked()) {
                ++checked;
                QCOMPARE(a->text(), QStringLiteral("13s"));
            }
        QCOMPARE(checked, 1);
        QAction *twenty = win.w->topBar()->remoteTimeMenu()->actions().at(5);
        twenty->trigger();
        QCOMPARE(win.amp().param().remote_ms, 20000);

        // The karaoke entry follows device-information byte 24 bit 3.
        QAction *ktv = win.w->topBar()->optionsMenu()->actions().at(6);
        QVERIFY(!ktv->isVisible());
    }

    void subGainShown_data()
    {
        QTest::addColumn<float>("on");
        QTest::addColumn<float>("gain");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0.8") << 1.0f << 0.8f << "80%";
        QTest::newRow("0.3") << 1.0f << 0.3f << "30%";
        QTest::newRow("off whatever the gain") << 0.0f << 0.8f << "OFF";
    }
    void subGainShown()
    {
        QFETCH(float, on);
        QFETCH(float, gain);
        QFETCH(QString, shown);
        SimConfig cfg;
        cfg.modelCode = 0x8C00AA02; // has the mixed sub-source
        Window win(cfg);
        win.amp().subinfo().sub_on = on;
        win.amp().subinfo().sub_gain = gain;
        QVERIFY(win.sync());
        QCOMPARE(win.w->topBar()->subGainSelector()->currentText(), shown);
    }

    void subSourceFollowsTheMainSource()
    {
        SimConfig cfg;
        cfg.modelCode = 0x8C00AA02;
        Window win(cfg);
        win.amp().subinfo().sub_source = 0; // the high input mixed in
        QVERIFY(win.sync());
        win.w->topBar()->sourceSelector()->setCurrentIndex(2); // main source Bluetooth
        QCOMPARE(win.w->topBar()->lastAnalogSubSource(), 0);
        QCOMPARE(win.amp().subinfo().sub_source, 0);
    }

    void languageChange()
    {
        Window win;
        win.w->slot_indexSelected(22, QString());
        QCOMPARE(win.w->topBar()->menuButton(0)->text(), QStringLiteral("选项"));
        win.w->slot_indexSelected(20, QString());
        QCOMPARE(win.w->topBar()->menuButton(0)->text(), QStringLiteral("Options"));
        // Every panel follows, and the parameters are shown again: the router closes.
        win.w->slot_indexSelected(2, QString());
        QVERIFY(win.w->routerWindow()->isVisible());
        win.w->slot_indexSelected(22, QString());
        QVERIFY(!win.w->routerWindow()->isVisible());
        QCOMPARE(win.w->strip(0)->linkEQButton()->text(), QStringLiteral("EQ联调"));
        QCOMPARE(win.w->hpfEditor()->titleLabel()->text(), langText("hpf"));
        QCOMPARE(win.w->sceneManager()->operationButton(6)->text(), langText("scene.Save All"));
        QVERIFY(langText("scene.Save All") != QLatin1String("Save All"));
        win.w->slot_indexSelected(20, QString());
    }

    // Every float of the parameter set is NaN, an infinity or the largest float, every int a
    // wild number: the window shows it, opens every panel on it and stays usable (the
    // sanitizer build turns any float-to-int overflow into a failure).
    void aBrokenParameterSetIsShownSafely()
    {
        Window win;
        const uint32_t words[] = {0x7FC00000u, 0x7F800000u, 0xFF800000u, 0x7F7FFFFFu,
                                  0xFF7FFFFFu, 0xFFFFFFFFu, 0x80000000u};
        auto *raw = reinterpret_cast<uint32_t *>(&win.amp().param());
        for (int i = 0; i < kParamBytes / 4; ++i)
            raw[i] = words[i % 7];
        win.amp().param().version = 0x010203;
        QVERIFY(win.sync());
        for (int i = 0; i < kSubinfoWords; ++i)
            reinterpret_cast<uint32_t *>(&paramStore().subinfo)[i] = words[i % 7];
        for (int command : {1, 2, 3, 4, 11, 13}) {
            win.w->slot_indexSelected(command, QString());
            QApplication::processEvents();
        }
        for (int ch = 0; ch < paramStore().outputCount; ++ch)
            win.w->slot_channelchanged_outchn(ch);
        win.w->edits()->slot_eqset_peqmode(true);
        win.w->edits()->slot_eqset_peqmode(false);
        win.w->slot_indexSelected(22, QString());
        win.w->slot_indexSelected(20, QString());
        win.w->resize(1000, 600);
        win.w->grab();
        win.w->masterVolume()->slot_valueChanged_db_knob(-9.0f);
        QCOMPARE(win.amp().param().vol_output, -9.0f);
    }

    // The filter edits of the graph and the editors reach the amplifier for the right channel;
    // indices outside the records send nothing.
    void filterEditsAreSent()
    {
        Window win;
        QVERIFY(win.sync());
        win.w->strip(2)->channelButton()->click();
        gcsx_chn &c = paramStore().param.chn[2];
        c.filter[5].G = 4.5f;
        win.w->edits()->slot_filterchanged_eqwin(2, 5, &c.filter[5]);
        c.filter[7].freq = 1234.0f;
        win.w->edits()->slot_filterchanged_params(7, &c.filter[7]);
        c.filter[kHpfIndex].freq = 80.0f;
        win.w->edits()->slot_filterchanged_hlpf(kHpfIndex, &c.filter[kHpfIndex]);
        const gcsx_chn &held = win.amp().param().chn[2];
        QCOMPARE(held.filter[5].G, 4.5f);
        QCOMPARE(held.filter[7].freq, 1234.0f);
        QCOMPARE(held.filter[kHpfIndex].freq, 80.0f);

        win.amp().clearHistory();
        win.w->edits()->slot_filterchanged_eqwin(12, 5, nullptr);
        win.w->edits()->slot_filterchanged_eqwin(-1, 5, nullptr);
        win.w->edits()->slot_filterchanged_eqwin(2, 33, nullptr);
        win.w->edits()->slot_filterchanged_params(31, nullptr);
        win.w->edits()->slot_filterchanged_hlpf(5, nullptr);
        QVERIFY(win.amp().received().empty());
    }

    // EQ reset: the current channel and its Link EQ group go back to flat bands; Link X alone
    // does not carry it.
    void eqResetFollowsLinkEq()
    {
        Window win;
        for (int ch : {1, 4, 6})
            win.amp().param().chn[ch].filter[3].G = 6.0f;
        QVERIFY(win.sync());
        paramStore().linkEQ[1] = paramStore().linkEQ[4] = 2;
        paramStore().linkX[1] = paramStore().linkX[6] = 3;
        win.w->strip(1)->channelButton()->click();
        win.w->edits()->slot_eqset_reset();
        QCOMPARE(win.amp().param().chn[1].filter[3].G, 0.0f);
        QCOMPARE(win.amp().param().chn[4].filter[3].G, 0.0f);
        QCOMPARE(win.amp().param().chn[6].filter[3].G, 6.0f);
        QCOMPARE(paramStore().param.chn[4].filter[3].G, 0.0f);

        // Joining a Link EQ group makes its lowest other member current.
        win.w->strip(9)->channelButton()->click();
        paramStore().linkEQ[9] = 2;
        win.w->edits()->slot_linkeq_changed(9, false);
        QCOMPARE(win.w->currentChannel(), 1);
    }

    // --help and --version answer without a display, and --help names every option.
    void helpAndVersionWithoutADisplay()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        for (const QString &arg : {QStringLiteral("--help"), QStringLiteral("--version")}) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(NORVA_PATH), {arg});
            QVERIFY(p.waitForFinished(20000));
            QCOMPARE(p.exitCode(), 0);
            const QString out = QString::fromUtf8(p.readAllStandardOutput());
            if (arg == QLatin1String("--version")) {
                QCOMPARE(out, QStringLiteral("norva " NORVA_VERSION "\n"));
                continue;
            }
            for (const char *option : {"--device", "--screenshot", "--after-sync", "--window",
                                       "--print-geometry", "--log", "--version"})
                QVERIFY2(out.contains(QLatin1String(option)), option);
        }
        // A mistyped option is an error, said before any window opens.
        QProcess typo;
        typo.setProcessEnvironment(env);
        typo.start(QStringLiteral(NORVA_PATH),
                   {QStringLiteral("--devcie"), QStringLiteral("demo")});
        QVERIFY(typo.waitForFinished(20000));
        QCOMPARE(typo.exitCode(), 2);
        const QString said = QString::fromUtf8(typo.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("unknown option '--devcie'")), qPrintable(said));
        QVERIFY(said.contains(QStringLiteral("usage: norva")));
    }

    // --log FILE appends the debug log with timestamps, and keeps the terminal quiet; a
    // second run appends.
    void logToAFile()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("norva.log"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        for (int run = 1; run <= 2; ++run) {
            QProcess p;
            p.setWorkingDirectory(dir.path());
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(NORVA_PATH),
                    {QStringLiteral("--device"), QStringLiteral("demo"), QStringLiteral("--log"),
                     log, QStringLiteral("--screenshot"), dir.filePath(QStringLiteral("w.png")),
                     QStringLiteral("--after-sync")});
            QVERIFY(p.waitForFinished(30000));
            QCOMPARE(p.exitCode(), 0);
            QCOMPARE(p.readAllStandardError(), QByteArray());
            QFile f(log);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
            QCOMPARE(lines.filter(QStringLiteral(" norva.ui info: norva " NORVA_VERSION " started"))
                         .size(),
                     run);
            const QStringList connected =
                lines.filter(QStringLiteral(" norva.device debug: usb connected!"));
            QCOMPARE(connected.size(), run);
            // An ISO date and time to the millisecond first.
            QVERIFY2(QRegularExpression(
                         QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} "))
                         .match(connected.first())
                         .hasMatch(),
                     qPrintable(connected.first()));
        }
        QProcess bad;
        bad.setProcessEnvironment(env);
        bad.start(QStringLiteral(NORVA_PATH),
                  {QStringLiteral("--log"), dir.filePath(QStringLiteral("no/such/dir/x.log"))});
        QVERIFY(bad.waitForFinished(20000));
        QCOMPARE(bad.exitCode(), 2);
        QVERIFY(bad.readAllStandardError().contains("cannot open the log file"));
    }

    void theProgram()
    {
        // Started as a user starts it, on a 1920 x 1080 X screen: a screenshot after the demo
        // amplifier synced.
        if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
            QSKIP("xvfb-run is not installed (make test installs it)");
        QTemporaryDir dir;
        QProcess p;
        p.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The window draws without OpenGL; Mesa's GLX driver, where installed, keeps a buffer
        // to the end that the leak checker would report against the program.
        env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
        const QString png = dir.filePath(QStringLiteral("main.png"));
        // Where earlier versions kept the link groups: taken over once, byte for byte.
        QByteArray links(144, '\0');
        links[96] = links[100] = 3; // Link EQ: channels 1 and 2
        QVERIFY(writeWholeFile(dir.filePath(QStringLiteral("config.dat")), links));
        const QString home = QDir(dir.filePath(QStringLiteral("home"))).absolutePath();
        env.remove(QStringLiteral("QT_LOGGING_RULES")); // as a user starts it
        for (const char *xdg : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            env.insert(QLatin1String(xdg), home + QLatin1Char('/') + QLatin1String(xdg));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xvfb-run"),
                {QStringLiteral("-a"), QStringLiteral("-s"),
                 QStringLiteral("-screen 0 1920x1080x24"), QStringLiteral(NORVA_PATH),
                 QStringLiteral("--device"), QStringLiteral("demo"), QStringLiteral("--screenshot"),
                 png, QStringLiteral("--after-sync"), QStringLiteral("--print-geometry")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardOutput().trimmed(), QByteArray("geometry: 277,156 1366x768"));
        const QImage shot(png);
        QCOMPARE(shot.size(), QSize(1366, 768));
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 7)
            for (int x = 0; x < shot.width(); x += 7)
                colours.insert(shot.pixel(x, y));
        QVERIFY(colours.size() > 50); // not blank
        // A desktop launch leaves nothing in the directory it was started from, and a window
        // session says nothing on the terminal.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("config.dat"))));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("k7.dat"))));
        QFile moved(home + QStringLiteral("/XDG_CONFIG_HOME/KELT/AMP/config.dat"));
        QVERIFY(moved.open(QIODevice::ReadOnly));
        QCOMPARE(moved.readAll(), links);
        QCOMPARE(p.readAllStandardError(), QByteArray());

        // A 3840 x 2160 screen at twice the density: the window takes the share of the screen
        // it takes at 1920 x 1080, drawn with twice the pixels.
        p.start(QStringLiteral("xvfb-run"),
                {QStringLiteral("-a"), QStringLiteral("-s"),
                 QStringLiteral("-screen 0 3840x2160x24 -dpi 192"), QStringLiteral(NORVA_PATH),
                 QStringLiteral("--device"), QStringLiteral("demo"), QStringLiteral("--screenshot"),
                 png, QStringLiteral("--after-sync"), QStringLiteral("--print-geometry")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardOutput().trimmed(), QByteArray("geometry: 277,156 1366x768"));
        QCOMPARE(QImage(png).size(), QSize(2732, 1536));
    }

    // A second start gives way to the first, says so and exits 0; two started at the same
    // moment leave exactly one running.
    void aSecondProgramGivesWay()
    {
        QTemporaryDir dir;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        auto start = [&](QProcess &p) {
            p.setWorkingDirectory(dir.path());
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(NORVA_PATH),
                    {QStringLiteral("--device"), QStringLiteral("demo")});
        };
        QProcess first;
        start(first);
        QVERIFY(first.waitForStarted());
        QTest::qWait(1500);
        QProcess second;
        start(second);
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.readAllStandardOutput(),
                 QByteArray("NORVA is already running; its window was raised\n"));
        QCOMPARE(first.state(), QProcess::Running);
        first.terminate();
        QVERIFY(first.waitForFinished(5000));

        for (int round = 0; round < 3; ++round) {
            QProcess a, b;
            start(a);
            start(b);
            QVERIFY(a.waitForStarted() && b.waitForStarted());
            QTest::qWait(2500);
            QCOMPARE(int(a.state() == QProcess::Running) + int(b.state() == QProcess::Running), 1);
            for (QProcess *p : {&a, &b}) {
                if (p->state() == QProcess::NotRunning) {
                    QCOMPARE(p->exitCode(), 0);
                    continue;
                }
                p->terminate();
                QVERIFY(p->waitForFinished(5000));
            }
        }
    }
};

QTEST_MAIN(tst_mainwindow)
#include "tst_mainwindow.moc"
