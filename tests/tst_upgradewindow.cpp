// The firmware upgrade window inside the main window, against the virtual amplifier's loader:
// choosing a file that fits the model, and an upgrade with its progress and status.
#include "MainWindowBench.h"
#include "eqBtn.h"
#include "upgrade_firmware.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace
{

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

    void upgradeThroughTheWindow()
    {
        SimConfig cfg;
        cfg.rebootMs = 100;
        Upgrade win(cfg);
        QVERIFY(win.sync());
        win.w->slot_indexSelected(11, QString());
        win.browse(win.file(QStringLiteral("Brisa-3_APP_V1.2.4.bin"), 1001));
        win.u->upgradeButton()->click();
        QCOMPARE(win.u->progressBar()->value(), 100);
        QCOMPARE(win.u->statusLabel()->text(), QStringLiteral("Update Ok!!!"));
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
        win.u->upgradeButton()->click();
        QCOMPARE(win.amp().countOf(0x60000004), 0u); // no reset into the loader
    }
};

QTEST_MAIN(tst_upgradewindow)
#include "tst_upgradewindow.moc"
