// The fields of a measurement that the Measure and the Car tune windows share: the audio
// devices, the timing reference, the amplifier's input, the sweep's length, its starting level
// and its ceiling (kept in order: the start never above the ceiling), and the microphone (its
// calibration file and sensitivity).
#pragma once

#include "AudioBackend.h"
#include "MeasureRun.h"

#include <functional>

class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QPushButton;
class QSpinBox;
class QWidget;

class QListWidget;
class dspctrlservice;

// The measuring windows' list of outputs, each by its speaker position and checked unless it
// is marked not used; and the outputs checked (from 0).
void listOutputs(QListWidget *list);
QList<int> checkedOutputs(const QListWidget *list);
// Why a measuring window cannot start with `audio` now ("" when it can): no audio device, or
// no amplifier.
QString cannotMeasure(const AudioBackend *audio, dspctrlservice *service);

struct SweepFields {
    explicit SweepFields(QWidget *parent);

    // Their rows, in the order the windows show them.
    void addRows(QFormLayout *form) const;
    // The rows the live analyser uses (the devices, the input, the noise's level and ceiling,
    // the microphone's calibration); the others are hidden.
    void addLiveRows(QFormLayout *form) const;
    // All of them at once (not while a signal plays).
    void setEnabled(bool on) const;
    // The playback and recording choices from `audio`'s devices, its defaults chosen. False
    // with the reason when it has none.
    bool listDevices(AudioBackend *audio, QString *error) const;
    // What they say, into a run's settings; the sweep runs at the recording device's rate.
    void fill(AudioBackend &audio, MeasureRunSettings *settings) const;
    // The microphone's calibration file ("" none); false with the reason.
    bool setCalibration(const QString &path, QString *error);

    QComboBox *playback, *record;
    // Its data: a loopback's recording channel (1 or 2), 0 whichever carries it (else a
    // speaker found), or minus an acoustic reference output (from 1), after kLoopbackChoices.
    QComboBox *timing;
    static constexpr int kLoopbackChoices = 3;
    QSpinBox *input;
    QDoubleSpinBox *seconds, *level, *ceiling;
    QPushButton *calibration;
    QDoubleSpinBox *sensitivity; // its minimum: not set
    Microphone microphone;
    // Where a calibration file chosen with the button is refused.
    std::function<void(const QString &)> refused;
};
