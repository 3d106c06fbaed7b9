// The fields of a measurement that the Measure and the Car tune windows share: the audio
// devices, the timing reference, the amplifier's input, the sweep's length, its starting level
// and its ceiling (kept in order: the start never above the ceiling).
#pragma once

#include "AudioBackend.h"
#include "MeasureRun.h"

class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QSpinBox;
class QWidget;

struct SweepFields {
    explicit SweepFields(QWidget *parent);

    // Their rows, in the order the windows show them.
    void addRows(QFormLayout *form) const;
    // The playback and recording choices from `audio`'s devices, its defaults chosen. False
    // with the reason when it has none.
    bool listDevices(AudioBackend *audio, QString *error) const;
    // What they say, into a run's settings; the sweep runs at the recording device's rate.
    void fill(AudioBackend &audio, MeasureRunSettings *settings) const;

    QComboBox *playback, *record;
    // Its data: a loopback's recording channel (1 or 2), or minus an acoustic reference output
    // (from 1).
    QComboBox *timing;
    QSpinBox *input;
    QDoubleSpinBox *seconds, *level, *ceiling;
};
