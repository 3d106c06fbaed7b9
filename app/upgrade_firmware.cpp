#include "upgrade_firmware.h"

#include "DesignScale.h"
#include "FileDialogs.h"
#include "FirmwareUpgrade.h"
#include "LanguageManager.h"
#include "Logging.h"
#include "WholeFile.h"
#include "dspctrlservice.h"
#include "eqBtn.h"
#include "mLabel.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QSettings>

upgrade_firmware::upgrade_firmware(dspctrlservice *service)
    : m_titleStrip(new QLabel(this)), m_title(new mLabel(this)), m_close(new mLabel(this)),
      m_frame(new QWidget(this)), m_pathCaption(new QLabel(this)), m_path(new QLineEdit(this)),
      m_browse(new eqBtn(this)), m_upgrade(new eqBtn(this)), m_progress(new QProgressBar(this)),
      m_status(new QLabel(this)), m_service(service), m_engine(new FirmwareUpgrade(service, this))
{
    askFileName = [this](const QString &caption, const QString &dir, const QString &filter) {
        return filedialogs::openFile(this, QStringLiteral("firmware"), caption, filter, dir);
    };
    debugMode = [] { return false; };
    setUpTitleStrip(m_titleStrip, m_close);
    m_frame->lower();
    m_browse->setIndex(0);
    m_browse->setObjectName(QStringLiteral("menuButtons"));
    m_upgrade->setObjectName(QStringLiteral("menuButtons"));
    m_upgrade->setIndex(1);
    m_progress->setRange(0, 100);
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    connect(m_browse, &eqBtn::onclicked, this, &upgrade_firmware::slot_onBroswer);
    connect(m_upgrade, &eqBtn::onclicked, this, &upgrade_firmware::slot_onUpgrae);
    connect(m_progress, &QProgressBar::valueChanged, this, &upgrade_firmware::slot_progressChanged);
    connect(m_engine, &FirmwareUpgrade::progressChanged, this,
            &upgrade_firmware::slot_updateProgress);
    connect(m_close, &mLabel::onclicked, this, &upgrade_firmware::slot_onclose);
    // A running unit answered a whole sync: whatever waited in a loader is gone, and Upgrade
    // must not send loader requests to this one.
    connect(m_service, &dspctrlservice::syncFinished, this, [this] {
        if (!m_recover || m_running)
            return;
        m_recover = false;
        m_progress->setValue(0);
        m_status->setText(langText("upgrade.standby"));
    });
    retranslate();
    setMode(0);
}

void upgrade_firmware::offerRecovery(int mode)
{
    setMode(mode);
    m_recover = true;
    m_progress->setValue(0);
    m_status->setText(langText("norva.inLoader"));
}

void upgrade_firmware::setMode(int mode)
{
    // A unit waiting in its loader still waits when the window is opened again from the menu.
    if (mode != m_mode) {
        m_recover = false;
        m_path->clear();
        m_progress->setValue(0);
        m_status->clear();
    }
    m_mode = mode;
    m_title->setText(langText(mode == 1 ? "spdif upgrade.title" : "upgrade.title"));
}

void upgrade_firmware::retranslate()
{
    m_title->setText(langText(m_mode == 1 ? "spdif upgrade.title" : "upgrade.title"));
    m_pathCaption->setText(langText("upgrade.filepath"));
    m_path->setPlaceholderText(langText("upgrade.selectupgradefile"));
    m_browse->setText(langText("upgrade.browser"));
    m_upgrade->setText(langText("upgrade.upgradebutton"));
    m_status->setText(langText("upgrade.standby"));
}

QString upgrade_firmware::settingsKey() const
{
    return m_mode == 1 ? QStringLiteral("SpdifFirwarePwd") : QStringLiteral("AmpFirwarePwd");
}

void upgrade_firmware::tip(const QString &text)
{
    QMessageBox box(QMessageBox::Information, langText("Tips"), text, QMessageBox::Ok, this);
    box.exec();
}

void upgrade_firmware::slot_onBroswer(int, const QString &)
{
    QSettings settings;
    const QString dir = settings.value(settingsKey(), QStringLiteral(".")).toString();
    const QString path =
        askFileName(QStringLiteral("Open File"), dir, QStringLiteral("BIN Files(*.bin)"));
    if (path.isEmpty())
        return;
    QStringList parts = path.split(QLatin1Char('/'));
    const QString name = parts.takeLast();
    // A unit in its loader has told us no model: the file is checked for what it can be.
    QString problem;
    if (m_recover) {
        QByteArray image;
        if (!readRegularFile(path, FirmwareUpgrade::kImageMax, &image, &problem))
            problem = name + QStringLiteral(": ") + problem;
        else
            problem = FirmwareUpgrade::checkImage(m_mode, name, image);
    } else {
        problem = FirmwareUpgrade::checkFileName(m_mode, name);
    }
    if (!problem.isEmpty()) {
        if (m_mode == 0 && debugMode()) {
            QMessageBox ask(QMessageBox::Question, QStringLiteral("warning"),
                            QStringLiteral("Error file, continue?"),
                            QMessageBox::Yes | QMessageBox::No, this);
            if (ask.exec() != QMessageBox::Yes)
                return;
        } else {
            tip(problem);
            return;
        }
    }
    m_path->setText(path);
    QString folder;
    for (const QString &p : parts)
        folder += p + QLatin1Char('/');
    settings.setValue(settingsKey(), folder);
    qCDebug(lcService, "btn browser clicked");
}

void upgrade_firmware::slot_onUpgrae(int, const QString &)
{
    if (m_running)
        return;
    m_running = true;
    m_browse->setEnabled(false);
    m_upgrade->setEnabled(false);
    const bool wasAuto = m_service->autoConnect;
    const bool reachedDevice = upgrade();
    m_browse->setEnabled(true);
    m_upgrade->setEnabled(true);
    m_running = false;
    // An upgrade that never reached the unit (a refused file, a declined backup) leaves the
    // connection as it was: closing it with reconnecting off would leave the window
    // disconnected for good, with nothing saying why.
    if (!reachedDevice) {
        m_service->autoConnect = wasAuto;
        return;
    }
    m_service->closeDevice();
}

bool upgrade_firmware::upgrade()
{
    m_service->autoConnect = false;
    if (m_mode == 1 && !FirmwareUpgrade::isRemoteFileName(m_path->text())) {
        tip(langText("not remote file"));
        return false;
    }
    // The image is read whole (at most the loader's 1 MiB) and handed to the sequence; no
    // buffer outlives the upgrade.
    QByteArray image;
    QString problem;
    if (m_path->text().isEmpty()) {
        qCDebug(lcService, "Firmware File Error!!!");
        return false;
    }
    // Refused before the backup and the reset: nothing of it reaches the unit.
    if (!readRegularFile(m_path->text(), FirmwareUpgrade::kImageMax, &image, &problem) ||
        !(problem = FirmwareUpgrade::checkImageBytes(image)).isEmpty()) {
        qCDebug(lcService, "Firmware File Error!!! %s", qPrintable(problem));
        tip(QFileInfo(m_path->text()).fileName() + QStringLiteral(": ") + problem);
        return false;
    }
    qCDebug(lcService, "open binfilesize = %d,readbytes=%d,binfilebytes[0]=%2X", int(image.size()),
            int(image.size()), unsigned(uint8_t(image[0])));
    const bool recovering = m_recover;
    // A unit in its loader has no tune left to read; any other is backed up first.
    QString savedTo;
    if (!recovering && backUp && !backUp(&savedTo))
        return false;
    if (recovering ? m_engine->recover(m_mode, image) : m_engine->run(m_mode, image)) {
        m_recover = false;
        if (upgraded)
            upgraded();
        if (!savedTo.isEmpty())
            m_status->setText(m_status->text() + QLatin1Char('\n') + langText("norva.backupSaved") +
                              QLatin1Char('\n') + savedTo);
        return true;
    }
    const FirmwareUpgrade::Result why = m_engine->result();
    if (!FirmwareUpgrade::leavesUnitInLoader(why)) {
        // The unit did not confirm going into its loader. It still runs the old firmware, or
        // waits in its loader after all: reconnecting finds out which (and offers the file
        // again for a waiting loader). The user must not be left reading "standby".
        m_status->setText(langText("norva.upgradeFailed"));
        m_service->autoConnect = true;
        return true;
    }
    // Whatever happened, the unit now waits in its loader: say so, and offer the file again
    // straight to the loader.
    m_recover = true;
    m_status->setText(langText(
        why == FirmwareUpgrade::Result::ChecksumMismatch ? "norva.crcMismatch" : "norva.inLoader"));
    return true;
}

void upgrade_firmware::slot_progressChanged(int v)
{
    if (v <= 0)
        m_status->setText(langText("upgrade.standby"));
    else if (v < 100)
        m_status->setText(QString::number(v) + QStringLiteral("% ..."));
    else
        m_status->setText(langText("upgrade.updateok"));
}

void upgrade_firmware::slot_updateProgress(int nProgress)
{
    m_progress->setValue(nProgress);
    if (nProgress >= 100)
        qCDebug(lcService) << "current progress value:" << nProgress;
}

void upgrade_firmware::slot_onclose(int, const QString &)
{
    if (!close())
        return;
    qCDebug(lcService, "onclose");
    m_service->autoConnect = true;
}

// Closing mid-upgrade would hand the device back to auto-connect while the unit sits in its
// loader with half an image: the window stays and says why.
void upgrade_firmware::closeEvent(QCloseEvent *event)
{
    if (!m_running) {
        MoveableWidget::closeEvent(event);
        return;
    }
    event->ignore();
    QMessageBox *box = new QMessageBox(QMessageBox::Warning, langText("Warning"),
                                       langText("norva.upgradeRunning"), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("upgradeRunning"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Not exec(): the upgrade's own waits must not be nested inside a second event loop.
    box->open();
}

void upgrade_firmware::showEvent(QShowEvent *event)
{
    resize(scaleRect(0, 0, 939, 496).size());
    MoveableWidget::showEvent(event);
}

void upgrade_firmware::resizeEvent(QResizeEvent *event)
{
    MoveableWidget::resizeEvent(event);
    const double w = toDesignX(width()), h = toDesignY(height());
    placeTitleStrip(m_titleStrip, m_title, QRectF(9, 2, 240, 35), m_close, 2);
    m_frame->setGeometry(scaleRect(3, 30, w - 6, h - 33));
    QFont f = scaledFont(18);
    for (QWidget *x : {static_cast<QWidget *>(m_pathCaption), static_cast<QWidget *>(m_path),
                       static_cast<QWidget *>(m_browse), static_cast<QWidget *>(m_upgrade),
                       static_cast<QWidget *>(m_status)})
        x->setFont(f);
    m_pathCaption->setGeometry(scaleRect(160, 120, 240, 35));
    m_path->setGeometry(scaleRect(160, 161, 500, 35));
    m_browse->setGeometry(scaleRect(675, 161, 130, 35));
    m_progress->setGeometry(scaleRect(160, 261, 500, 30));
    m_upgrade->setGeometry(scaleRect(675, 259, 130, 35));
    // Room for the longer messages about a unit waiting in its loader.
    m_status->setGeometry(scaleRect(160, 301, 645, 150));
}
