/*
 * Supplies what a measuring window needs before it starts: a tickable list of outputs, a check
 * that audio and amplifier are there, and one set of input fields. The constructor makes the
 * widgets, addRows() or addLiveRows() lays them out, listDevices() fills the two device boxes, and
 * fill() finally copies what they show into the run's settings. The microphone's calibration is
 * the exception: setCalibration() keeps it in the microphone member, as its button shows only a
 * name, and fill() passes it on from there.
 */
#include "SweepFields.h"

#include "FileDialogs.h"
#include "LanguageManager.h"
#include "ParamStore.h"
#include "dspctrlservice.h"
#include "gcsx_param.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <cmath>

// Listing again discards the ticks and sets them anew from each output's name type. The output's
// index is stored in the item, which is where checkedOutputs() reads it back.
void listOutputs(QListWidget *list)
{
    list->clear();
    for (int ci = 0; ci < shownOutputs(); ++ci) {
        auto *item = new QListWidgetItem(outputLabel(ci, working().chn[ci].name_type), list);
        item->setData(Qt::UserRole, ci);
        // Outputs marked not used are left out unless chosen.
        item->setCheckState(working().chn[ci].name_type != 0 ? Qt::Checked : Qt::Unchecked);
    }
}

// Gives output indexes from 0, in list order; the result is empty when nothing is ticked.
QList<int> checkedOutputs(const QListWidget *list)
{
    QList<int> outputs;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            outputs << list->item(i)->data(Qt::UserRole).toInt();
    return outputs;
}

// An empty string means that measuring can go ahead. The audio side is checked first, so its
// message is the one shown when both are missing.
QString cannotMeasure(const AudioBackend *audio, dspctrlservice *service)
{
    if (!audio)
        return langText("norva.ui.noAudioDeviceFound");
    if (!service || !service->isOpen())
        return langText("norva.ui.noAmplifierConnectOneToMeasure");
    return QString();
}

SweepFields::SweepFields(QWidget *parent)
    : playback(new QComboBox(parent)), record(new QComboBox(parent)), timing(new QComboBox(parent)),
      input(new QSpinBox(parent)), seconds(new QDoubleSpinBox(parent)),
      level(new QDoubleSpinBox(parent)), ceiling(new QDoubleSpinBox(parent)),
      calibration(new QPushButton(langText("norva.ui.none"), parent)),
      sensitivity(new QDoubleSpinBox(parent))
{
    calibration->setToolTip(langText("norva.ui.theMicrophoneSCalibrationFileItsResponse"));
    // The minimum doubles as "not set": the box shows the special text there, and fill() turns it
    // into NaN. With one decimal, the lowest real figure is therefore -80.9.
    sensitivity->setRange(-81.0, 0.0);
    sensitivity->setDecimals(1);
    sensitivity->setSpecialValueText(langText("norva.ui.notSet"));
    sensitivity->setValue(-81.0);
    sensitivity->setSuffix(QStringLiteral(" dBFS at 94 dB SPL"));
    sensitivity->setToolTip(langText("norva.ui.whenSetTheLevelsReadAsDb"));
    // The handler holds a pointer to this object, which must therefore stay at its address for as
    // long as the button can be clicked.
    QObject::connect(calibration, &QPushButton::clicked, parent, [this, parent] {
        const QString path = filedialogs::openFile(parent, QStringLiteral("calibration"),
                                                   langText("norva.ui.microphoneCalibration"),
                                                   langText("norva.file.calibration"));
        QString why;
        // An empty path here means the file dialog was cancelled. It must not reach
        // setCalibration(), which takes an empty path as the order to drop the calibration.
        if (!path.isEmpty() && !setCalibration(path, &why) && refused)
            refused(why);
    });
    // The number stored with each entry is what fill() decodes, so the wording and order of the
    // entries can change without touching it. The first entry added is the one selected at the
    // start.
    timing->addItem(langText("norva.ui.timingFound"), MeasureRunSettings::kFindLoopback);
    timing->addItem(langText("norva.ui.loopbackOnRecordingChannel2"), 2);
    timing->addItem(langText("norva.ui.loopbackOnRecordingChannel1"), 1);
    timing->setToolTip(langText("norva.ui.aLoopbackTheRecordingChannelWiredTo"));
    input->setRange(1, kAnalogInputs);
    input->setPrefix(langText("norva.ui.inputPrefix"));
    seconds->setRange(SweepSettings::kMinSeconds, SweepSettings::kMaxSeconds);
    seconds->setValue(2.0);
    seconds->setSuffix(QStringLiteral(" s"));
    for (QDoubleSpinBox *box : {level, ceiling}) {
        box->setRange(-90.0, SweepSettings::kMaxLevelDbfs);
        box->setSuffix(QStringLiteral(" dBFS"));
    }
    level->setValue(SweepSettings().levelDbfs);
    level->setToolTip(langText("norva.ui.everyOutputStartsThisQuietATake"));
    ceiling->setValue(MeasureRunSettings::kDefaultCeilingDbfs);
    ceiling->setToolTip(langText("norva.ui.theSweepIsNeverPlayedLouder"));
    // These two handlers keep the level at or below the ceiling by moving the other box. With a
    // level of -50 and a ceiling of -40, raising the level to -35 lifts the ceiling to -35;
    // lowering the ceiling to -60 then takes the level down to -60. They do not chase each other,
    // because setting a box to the value it already has emits nothing.
    QDoubleSpinBox *l = level, *c = ceiling;
    QObject::connect(l, qOverload<double>(&QDoubleSpinBox::valueChanged), c,
                     [c](double v) { c->setValue(std::max(v, c->value())); });
    QObject::connect(c, qOverload<double>(&QDoubleSpinBox::valueChanged), l,
                     [l](double v) { l->setValue(std::min(v, l->value())); });
}

void SweepFields::addRows(QFormLayout *form) const
{
    form->addRow(langText("norva.ui.playbackIntoTheAmplifier"), playback);
    form->addRow(langText("norva.ui.recordingTheMicrophone"), record);
    form->addRow(langText("norva.ui.timingReference"), timing);
    form->addRow(langText("norva.ui.amplifierInput"), input);
    form->addRow(langText("norva.ui.sweepLength"), seconds);
    form->addRow(langText("norva.ui.sweepLevel"), level);
    form->addRow(langText("norva.ui.sweepCeiling"), ceiling);
    form->addRow(langText("norva.ui.microphoneCalibration"), calibration);
    form->addRow(langText("norva.ui.microphoneSensitivity"), sensitivity);
}

// The level and ceiling boxes are the same ones the sweep uses, under other labels. The two
// widgets left out of the form are hidden, as they are still children of the parent and would
// otherwise appear in its corner.
void SweepFields::addLiveRows(QFormLayout *form) const
{
    form->addRow(langText("norva.ui.playbackIntoTheAmplifier"), playback);
    form->addRow(langText("norva.ui.recordingTheMicrophone"), record);
    form->addRow(langText("norva.ui.amplifierInput"), input);
    form->addRow(langText("norva.ui.rtaLevel"), level);
    form->addRow(langText("norva.ui.rtaCeiling"), ceiling);
    form->addRow(langText("norva.ui.microphoneCalibration"), calibration);
    form->addRow(langText("norva.ui.microphoneSensitivity"), sensitivity);
    for (QWidget *unused : std::initializer_list<QWidget *>{timing, seconds})
        unused->hide();
}

void SweepFields::setEnabled(bool on) const
{
    for (QWidget *w : std::initializer_list<QWidget *>{playback, record, timing, input, seconds,
                                                       level, ceiling, calibration, sensitivity})
        w->setEnabled(on);
}

// The file is read into locals first, so a failed read leaves the current calibration and the
// button's text as they were. An empty path skips the reading and clears the calibration and its
// name.
bool SweepFields::setCalibration(const QString &path, QString *error)
{
    Measurement cal;
    QByteArray text;
    if (!path.isEmpty() && !MeasurementReader::readFile(path, &cal, error, nullptr, &text))
        return false;
    microphone.calibration = std::move(cal);
    microphone.calibrationName = path.isEmpty() ? QString() : QFileInfo(path).fileName();
    microphone.header = MeasurementReader::calibrationHeader(text);
    QString shown = path.isEmpty() ? langText("norva.ui.none") : QFileInfo(path).fileName();
    // The file's own figure, for the installer to set the sensitivity by.
    if (std::isfinite(microphone.header.sensFactorDb))
        shown +=
            QStringLiteral(" (Sens Factor %1 dB)").arg(microphone.header.sensFactorDb, 0, 'f', 2);
    calibration->setText(shown);
    return true;
}

// The error pointer must not be null, and its string should come in empty, since the general
// message is filled in only when nothing is there yet. On failure both boxes are left empty.
bool SweepFields::listDevices(AudioBackend *audio, QString *error) const
{
    playback->clear();
    record->clear();
    std::vector<AudioDeviceInfo> devices;
    if (!audio || !audio->devices(&devices, error)) {
        if (error->isEmpty())
            *error = langText("norva.audio.noDevice");
        return false;
    }
    // A device with both inputs and outputs is listed in both boxes. Where none is marked as
    // default, the combo box keeps its first entry selected.
    for (const AudioDeviceInfo &d : devices) {
        if (d.outputs > 0) {
            playback->addItem(d.name);
            if (d.defaultOutput)
                playback->setCurrentIndex(playback->count() - 1);
        }
        if (d.inputs > 0) {
            record->addItem(d.name);
            if (d.defaultInput)
                record->setCurrentIndex(record->count() - 1);
        }
    }
    return true;
}

// The devices are asked for again because the boxes hold only names, while the sample rate has to
// come from the chosen recording device. If the query fails or no rate is known, the rate already
// in the settings stands.
void SweepFields::fill(AudioBackend &audio, MeasureRunSettings *s) const
{
    s->sweep.seconds = seconds->value();
    s->sweep.levelDbfs = level->value();
    s->ceilingDbfs = ceiling->value();
    std::vector<AudioDeviceInfo> devices;
    QString ignored;
    audio.devices(&devices, &ignored);
    for (const AudioDeviceInfo &d : devices)
        if (d.name == record->currentText() && d.defaultRate > 0)
            s->sweep.sampleRate = d.defaultRate;
    s->playback = playback->currentText();
    s->record = record->currentText();
    const int t = timing->currentData().toInt();
    // Zero and above is a loopback channel, and a negative number carries a reference counted from
    // 0, offset by one so that reference 0 can be told from channel 0. An entry of 1 gives channel
    // 1 and reference -1; an entry of -3 gives channel 2 and reference 2.
    s->loopbackChannel = t >= 0 ? t : 2;
    s->reference = t < 0 ? -t - 1 : -1;
    s->input = input->value();
    s->microphone = microphone;
    // Set after the microphone is copied, which would otherwise overwrite it.
    s->microphone.sensitivityDbfs =
        sensitivity->value() <= sensitivity->minimum() ? std::nan("") : sensitivity->value();
}
