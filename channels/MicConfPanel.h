// The microphone settings of a karaoke model: volume, echo, treble and bass (sliders in half-dB
// steps with number fields) and the microphone mute.
#pragma once

#include <QFrame>

class DoubleSpinBox;
class QLabel;
class QPushButton;
class QSlider;
class dspctrlservice;

class MicConfPanel : public QFrame
{
    Q_OBJECT
public:
    // The values index the control arrays, and kSettings, coming last, is their count. A new
    // setting goes before it and also needs a table row, two slots in the constructor's lists and
    // a case in value().
    enum Setting { MicVolume, Echo, Treble, Bass, kSettings };

    MicConfPanel(dspctrlservice *service, QWidget *parent = nullptr);

    void retranslate();
    QPushButton *muteButton() const { return m_mute; }
    // The index is used directly, so s must lie between 0 and kSettings - 1.
    QSlider *slider(int s) const { return m_sliders[s]; }
    DoubleSpinBox *field(int s) const { return m_fields[s]; }

public slots:
    void _onMuteBtnClicked();
    // Each slot only adds its Setting index, because the Qt signals carry the new value but not
    // which control changed.
    void _onMicVolSliderChanged(int a) { sliderChanged(MicVolume, a); }
    void _onMicSpinBoxChanged(double x) { fieldChanged(MicVolume, x); }
    void _onEchoSliderChanged(int a) { sliderChanged(Echo, a); }
    void _onEchoSpinBoxChanged(double x) { fieldChanged(Echo, x); }
    void _onTerbleSliderChanged(int a) { sliderChanged(Treble, a); }
    void _onTerbleSpinBoxChanged(double x) { fieldChanged(Treble, x); }
    void _onBassSliderChanged(int a) { sliderChanged(Bass, a); }
    void _onBassSpinBoxChanged(double x) { fieldChanged(Bass, x); }
    void syncDisplay();

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void sliderChanged(int s, int a);
    void fieldChanged(int s, double x);
    float &value(int s);

    QPushButton *m_mute;
    QLabel *m_captions[kSettings];
    QSlider *m_sliders[kSettings];
    DoubleSpinBox *m_fields[kSettings];
    // Not owned: the panel never deletes it, and it must still exist whenever a control is edited.
    dspctrlservice *m_service;
};
