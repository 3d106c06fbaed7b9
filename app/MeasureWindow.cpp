#include "MeasureWindow.h"

#include "ChannelMeasurements.h"
#include "ParamStore.h"
#include "TuneHistory.h"
#include "WholeFile.h"
#include "dspctrlservice.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

MeasureWindow::MeasureWindow(dspctrlservice *service, TuneHistory *history,
                             ChannelMeasurements *measurements,
                             std::function<std::unique_ptr<AudioBackend>()> audio, QWidget *parent)
    : QDialog(parent), m_service(service), m_history(history), m_measurements(measurements),
      m_makeAudio(std::move(audio))
{
    setWindowTitle(QStringLiteral("Measure"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_playback = new QComboBox(this);
    m_record = new QComboBox(this);
    m_timing = new QComboBox(this);
    m_timing->addItem(QStringLiteral("Loopback on recording channel 2"), 2);
    m_timing->addItem(QStringLiteral("Loopback on recording channel 1"), 1);
    m_timing->setToolTip(QStringLiteral("A loopback: the recording channel wired to the "
                                        "playback, the microphone on the other. An acoustic "
                                        "reference: that output plays a short sweep first, and "
                                        "arrivals are relative to it"));
    m_input = new QSpinBox(this);
    m_input->setRange(1, kAnalogInputs);
    m_input->setPrefix(QStringLiteral("input "));
    m_seconds = new QDoubleSpinBox(this);
    m_seconds->setRange(SweepSettings::kMinSeconds, SweepSettings::kMaxSeconds);
    m_seconds->setValue(2.0);
    m_seconds->setSuffix(QStringLiteral(" s"));
    m_level = new QDoubleSpinBox(this);
    // The field's top is the ceiling: the sweep starts quiet and never goes above it.
    m_level->setRange(-90.0, SweepSettings::kMaxLevelDbfs);
    m_level->setValue(-30.0);
    m_level->setSuffix(QStringLiteral(" dBFS"));
    m_calButton = new QPushButton(QStringLiteral("None"), this);
    m_calButton->setToolTip(QStringLiteral("The microphone's calibration file: its response, "
                                           "taken out of every measurement"));
    m_sensitivity = new QDoubleSpinBox(this);
    m_sensitivity->setRange(-81.0, 0.0);
    m_sensitivity->setDecimals(1);
    m_sensitivity->setSpecialValueText(QStringLiteral("not set"));
    m_sensitivity->setValue(-81.0);
    m_sensitivity->setSuffix(QStringLiteral(" dBFS at 94 dB SPL"));
    m_sensitivity->setToolTip(QStringLiteral("When set, the levels read as dB SPL for a "
                                             "full-scale sweep"));
    connect(m_calButton, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, QStringLiteral("Microphone calibration"), QString(),
            QStringLiteral("Calibration (*.txt *.cal *.frd);;All files (*)"));
        if (!path.isEmpty())
            setCalibration(path);
    });
    form->addRow(QStringLiteral("Playback (into the amplifier)"), m_playback);
    form->addRow(QStringLiteral("Recording (the microphone)"), m_record);
    form->addRow(QStringLiteral("Timing reference"), m_timing);
    form->addRow(QStringLiteral("Amplifier input"), m_input);
    form->addRow(QStringLiteral("Sweep length"), m_seconds);
    form->addRow(QStringLiteral("Sweep level"), m_level);
    form->addRow(QStringLiteral("Microphone calibration"), m_calButton);
    form->addRow(QStringLiteral("Microphone sensitivity"), m_sensitivity);
    layout->addLayout(form);
    m_outputs = new QListWidget(this);
    m_outputs->setMaximumHeight(170);
    layout->addWidget(new QLabel(QStringLiteral("Outputs to measure:"), this));
    layout->addWidget(m_outputs);
    m_progress = new QProgressBar(this);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    layout->addWidget(m_progress);
    layout->addWidget(m_status);
    m_table = new QTableWidget(0, 4, this);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Output"), QStringLiteral("Arrival (ms)"),
                                        QStringLiteral("S/N (dB)"), QStringLiteral("Result")});
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_table);
    auto *buttons = new QHBoxLayout;
    m_measure = new QPushButton(QStringLiteral("Measure"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    buttons->addStretch();
    buttons->addWidget(m_measure);
    buttons->addWidget(m_cancel);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    m_cancel->setEnabled(false);
    connect(m_measure, &QPushButton::clicked, this, [this] { start(); });
    connect(m_cancel, &QPushButton::clicked, this, &MeasureWindow::cancel);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // An amplifier that went away during a run is read again when it comes back; then it gets
    // back the mutes and inputs it still owes (queued: after the window has taken the read).
    if (m_service)
        connect(
            m_service, &dspctrlservice::updateSceneParams, this,
            [this] {
                if (m_owed && m_owed->restore()) {
                    m_owed.reset();
                    m_status->setText(QStringLiteral("Every output is back as it was."));
                }
            },
            Qt::QueuedConnection);
    resize(560, 800);
    refresh();
}

MeasureWindow::~MeasureWindow()
{
    m_cancelled = true;
    if (m_audio)
        m_audio->cancel();
    join();
    // Every output back, as long as there is still a way to the amplifier.
    if (!m_service) {
        if (m_solo)
            m_solo->forget();
        if (m_owed)
            m_owed->forget();
    }
    m_solo.reset();
    m_owed.reset();
    if (m_history)
        m_history->setPaused(false);
}

void MeasureWindow::join()
{
    if (m_worker.joinable())
        m_worker.join();
}

QString MeasureWindow::resultPath(int output)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("measurements/output-%1.txt").arg(output));
}

bool MeasureWindow::setCalibration(const QString &path)
{
    Measurement cal;
    QString error;
    if (!path.isEmpty() && !MeasurementReader::readFile(path, &cal, &error)) {
        m_status->setText(error);
        return false;
    }
    m_mic.calibration = std::move(cal);
    m_calButton->setText(path.isEmpty() ? QStringLiteral("None") : QFileInfo(path).fileName());
    return true;
}

QString MeasureWindow::status() const
{
    return m_status->text();
}

void MeasureWindow::refresh()
{
    if (running())
        return;
    m_outputs->clear();
    for (int ci = 0; ci < shownOutputs(); ++ci) {
        const char *name = speakerPositionText(working().chn[ci].name_type);
        auto *item = new QListWidgetItem(
            name && working().chn[ci].name_type != 0
                ? QStringLiteral("Ch %1  %2").arg(ci + 1).arg(QLatin1String(name))
                : QStringLiteral("Ch %1").arg(ci + 1),
            m_outputs);
        item->setData(Qt::UserRole, ci);
        // Outputs marked not used are left out unless chosen.
        item->setCheckState(working().chn[ci].name_type != 0 ? Qt::Checked : Qt::Unchecked);
    }
    // The acoustic references: any output may play it.
    while (m_timing->count() > 2)
        m_timing->removeItem(2);
    for (int ci = 0; ci < shownOutputs(); ++ci) {
        const char *name = speakerPositionText(working().chn[ci].name_type);
        m_timing->addItem(
            QStringLiteral("Acoustic reference: Ch %1 %2")
                .arg(ci + 1)
                .arg(name && working().chn[ci].name_type ? QLatin1String(name) : QLatin1String("")),
            -(ci + 1));
    }
    m_audio = m_makeAudio ? m_makeAudio() : nullptr;
    m_playback->clear();
    m_record->clear();
    std::vector<AudioDeviceInfo> devices;
    QString error;
    if (!m_audio || !m_audio->devices(&devices, &error)) {
        m_status->setText(error.isEmpty() ? QStringLiteral("No audio device found.")
                                          : error + QLatin1Char('.'));
        return;
    }
    for (const AudioDeviceInfo &d : devices) {
        if (d.outputs > 0) {
            m_playback->addItem(d.name);
            if (d.defaultOutput)
                m_playback->setCurrentIndex(m_playback->count() - 1);
        }
        if (d.inputs > 0) {
            m_record->addItem(d.name);
            if (d.defaultInput)
                m_record->setCurrentIndex(m_record->count() - 1);
        }
    }
    m_status->setText(QStringLiteral("Audio through %1.").arg(m_audio->name()));
}

bool MeasureWindow::start()
{
    if (running())
        return false;
    m_queue.clear();
    for (int i = 0; i < m_outputs->count(); ++i)
        if (m_outputs->item(i)->checkState() == Qt::Checked)
            m_queue << m_outputs->item(i)->data(Qt::UserRole).toInt();
    if (m_queue.isEmpty()) {
        m_status->setText(QStringLiteral("Choose the outputs to measure."));
        return false;
    }
    if (!m_audio) {
        m_status->setText(QStringLiteral("No audio device found."));
        return false;
    }
    if (!m_service || !m_service->isOpen()) {
        m_status->setText(QStringLiteral("No amplifier: connect one to measure through it."));
        return false;
    }
    // What the last run still owes goes back first: a new solo must start from the installer's
    // own mutes, not from a run's.
    if (m_owed) {
        if (!m_owed->restore()) {
            m_status->setText(QStringLiteral("The amplifier has not taken the last run's mutes "
                                             "back yet."));
            return false;
        }
        m_owed.reset();
    }
    if (!OutputSolo::analogSource(working())) {
        m_status->setText(QStringLiteral("The amplifier plays a digital source: choose the high or "
                                         "low level input to measure."));
        return false;
    }
    SweepSettings settings;
    settings.seconds = m_seconds->value();
    settings.levelDbfs = m_level->value();
    std::vector<AudioDeviceInfo> devices;
    QString error;
    m_audio->devices(&devices, &error);
    for (const AudioDeviceInfo &d : devices)
        if (d.name == m_record->currentText() && d.defaultRate > 0)
            settings.sampleRate = d.defaultRate;
    if (*settings.problem()) {
        m_status->setText(
            QStringLiteral("The sweep needs %1.").arg(QLatin1String(settings.problem())));
        return false;
    }
    m_sweep = Sweep::make(settings);
    m_mic.sensitivityDbfs =
        m_sensitivity->value() <= m_sensitivity->minimum() ? std::nan("") : m_sensitivity->value();
    const int timing = m_timing->currentData().toInt();
    m_loopback = timing > 0 ? timing : 2;
    m_reference = timing < 0 ? -timing - 1 : -1;
    m_plan = AcousticPlan::make(m_sweep);
    m_table->setRowCount(0);
    m_total = m_queue.size();
    m_done = m_measured = 0;
    m_progress->setRange(0, m_total);
    m_progress->setValue(0);
    m_cancelled = false;
    // Whatever was edited before is a step of its own; the solo is none.
    if (m_history) {
        m_history->checkpoint();
        m_history->setPaused(true);
    }
    m_solo = std::make_unique<OutputSolo>(*m_service, shownOutputs(), m_input->value());
    m_measure->setEnabled(false);
    m_cancel->setEnabled(true);
    next();
    return true;
}

void MeasureWindow::next()
{
    if (m_cancelled || m_queue.isEmpty()) {
        finish(m_cancelled
                   ? QStringLiteral("Cancelled.")
                   : QStringLiteral("%1 of %2 outputs measured.").arg(m_measured).arg(m_total));
        return;
    }
    const int ci = m_queue.takeFirst();
    m_status->setText(QStringLiteral("Measuring Ch %1...").arg(ci + 1));
    // With an acoustic reference the reference output plays first and the solo moves to the
    // measured output in the gap before the sweep.
    const int reference = m_reference;
    if (!m_solo->solo(reference >= 0 ? reference : ci)) {
        taken(ci, false, QStringLiteral("the amplifier did not take the solo"), TakeResult());
        return;
    }
    PlayRecord request;
    request.playback = m_playback->currentText();
    request.record = m_record->currentText();
    request.sampleRate = m_sweep.settings.sampleRate;
    request.signal = reference >= 0 ? m_plan.signal : m_sweep.signal;
    request.recordChannels = reference >= 0 ? 1 : 2;
    const PassBand band = passBand(working().chn[ci]);
    const PassBand referenceBand = passBand(working().chn[std::max(reference, 0)]);
    join();
    m_switched = reference < 0;
    if (reference >= 0)
        QTimer::singleShot(int(AcousticPlan::kSwitchSeconds * 1000), this,
                           [this, ci] { m_switched = m_solo && m_solo->solo(ci); });
    // The take and its analysis off the window's thread: the window answers meanwhile.
    m_worker = std::thread([this, ci, request, band, referenceBand, reference] {
        std::vector<std::vector<float>> recorded;
        QString error;
        TakeResult result;
        const bool played = m_audio->playAndRecord(request, &recorded, &error);
        if (played && !m_cancelled) {
            if (!m_switched) {
                error = QStringLiteral("the amplifier did not take the solo");
            } else if (reference >= 0) {
                result = TakeAnalysis::analyseAcoustic(m_sweep, m_plan, recorded[0], band,
                                                       referenceBand, ci + 1, &m_mic);
            } else {
                const size_t mic = m_loopback == 1 ? 1 : 0, loop = size_t(m_loopback - 1);
                if (recorded.size() > std::max(mic, loop))
                    result = TakeAnalysis::analyse(m_sweep, recorded[mic], recorded[loop], 0, band,
                                                   ci + 1, &m_mic);
                else
                    error = QStringLiteral("the recording has no loopback channel");
            }
        }
        const bool ok = played && error.isEmpty();
        QMetaObject::invokeMethod(
            this, [this, ci, ok, error, result] { taken(ci, ok, error, result); },
            Qt::QueuedConnection);
    });
}

void MeasureWindow::taken(int ci, bool played, const QString &error, const TakeResult &r)
{
    join();
    ++m_done;
    m_progress->setValue(m_done);
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    const char *name = speakerPositionText(working().chn[ci].name_type);
    m_table->setItem(
        row, 0,
        new QTableWidgetItem(QStringLiteral("Ch %1 %2")
                                 .arg(ci + 1)
                                 .arg(name && working().chn[ci].name_type ? QLatin1String(name)
                                                                          : QLatin1String(""))));
    QString result = !played ? error : r.ok ? QStringLiteral("measured") : r.error;
    if (played && r.ok) {
        QString why;
        const QString path = resultPath(ci + 1);
        QDir().mkpath(QFileInfo(path).path());
        if (writeWholeFile(
                path,
                MeasurementReader::toText(
                    r.response, QStringLiteral("output %1 through the amplifier").arg(ci + 1)),
                &why) &&
            m_measurements->load(ci, path, &why)) {
            ++m_measured;
            m_table->setItem(row, 1, new QTableWidgetItem(QString::number(r.arrivalMs, 'f', 3)));
            m_table->setItem(row, 2, new QTableWidgetItem(QString::number(r.snrDb, 'f', 1)));
        } else {
            result = why;
        }
    }
    m_table->setItem(row, 3, new QTableWidgetItem(result));
    if (!m_cancelled && !m_queue.isEmpty())
        QMetaObject::invokeMethod(this, &MeasureWindow::next, Qt::QueuedConnection);
    else
        next();
}

void MeasureWindow::finish(const QString &text)
{
    join();
    QString said = text;
    if (m_solo && !m_solo->restore()) {
        QStringList owed;
        for (int ci : m_solo->owed())
            owed << QString::number(ci + 1);
        said += QStringLiteral(" The amplifier did not take the mutes back: outputs %1 may still "
                               "be muted; they are given back when it answers again.")
                    .arg(owed.join(QStringLiteral(", ")));
        m_owed = std::move(m_solo);
    }
    m_solo.reset();
    if (m_history)
        m_history->setPaused(false);
    m_status->setText(said);
    m_measure->setEnabled(true);
    m_cancel->setEnabled(false);
    emit runFinished(m_measured == m_total && !m_cancelled);
}

void MeasureWindow::cancel()
{
    if (!running())
        return;
    m_cancelled = true;
    if (m_audio)
        m_audio->cancel();
    m_queue.clear();
    m_status->setText(QStringLiteral("Cancelling..."));
}

void MeasureWindow::closeEvent(QCloseEvent *event)
{
    cancel();
    QDialog::closeEvent(event);
}
