// The five-band microphone equaliser of a karaoke model: frequency, gain (slider and field)
// and Q of each band.
#pragma once

#include "gcsx_param.h"

#include <QWidget>

class DoubleSpinBox;
class QLabel;
class QSlider;
class dspctrlservice;

class MicEQPanel : public QWidget
{
    Q_OBJECT
public:
    MicEQPanel(dspctrlservice *service, QWidget *parent = nullptr);

    void retranslate();
    DoubleSpinBox *freqField(int b) const { return m_freq[b]; }
    QSlider *gainSlider(int b) const { return m_gainSlider[b]; }
    DoubleSpinBox *gainField(int b) const { return m_gain[b]; }
    DoubleSpinBox *qField(int b) const { return m_q[b]; }

public slots:
    void syncFilter(int filter);
    void syncDisplay();
    void _onFreqSpinBoxChanged(double x);
    void _onGainSpinBoxChanged(double x);
    void _onGainSliderChanged(int a);
    void _onQsSpinBoxChanged(double x);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The band whose widget sent the signal (0 if none matches).
    template <typename W> int bandOf(W *const (&row)[kMicBands]) const;

    QLabel *m_title;
    QLabel *m_captions[3];
    DoubleSpinBox *m_freq[kMicBands];
    QSlider *m_gainSlider[kMicBands];
    DoubleSpinBox *m_gain[kMicBands];
    DoubleSpinBox *m_q[kMicBands];
    dspctrlservice *m_service;
};
