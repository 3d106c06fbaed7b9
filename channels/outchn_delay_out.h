// One row of the delay window: the speaker name, the delay in milliseconds, as a slider and as
// a distance, the phase and the delay group of one output channel.
#pragma once

#include "gcsx_param.h"

#include <QStringList>
#include <cmath>
#include <QWidget>

class QPushButton;
class QSlider;
class filterinput_lineedit;
class outchn_delay_out_group;

// Sound travels 340 m/s; the slider counts hundredths of a millisecond.
inline float delayToCm(float ms)
{
    return ms * 340.0f / 1000.0f * 100.0f;
}
// Truncated in double precision: 0.29 ms (0.28999999 as a float) sits at 28, where a float
// product would round up to 29 before the truncation.
inline int delayToSlider(float ms)
{
    // A delay from a broken record sits at the end of the slider it is nearest to.
    if (!(ms > 0.0f))
        return 0;
    return ms >= 10.0f ? 1000 : int(double(ms) * 100.0);
}
// A delay that is no number (a broken record) counts as 0 ms in the group arithmetic, so it
// never spreads to the other members of a delay group.
inline float delayOrZero(float ms)
{
    return std::isfinite(ms) ? ms : 0.0f;
}
inline float sliderToDelay(int pos)
{
    return float(pos) * 0.01f;
}

class outchn_delay_out : public QWidget
{
    Q_OBJECT
public:
    explicit outchn_delay_out(QWidget *parent = nullptr);

    void setChannel(gcsx_chn *record, int index);
    void refresh();
    void retranslate();
    int group() const { return m_group; }
    int index() const { return m_index; }

    filterinput_lineedit *nameField() const { return m_fields[0]; }
    filterinput_lineedit *msField() const { return m_fields[1]; }
    filterinput_lineedit *cmField() const { return m_fields[3]; }
    QSlider *slider() const { return m_slider; }
    QPushButton *phaseButton() const { return m_phase; }
    outchn_delay_out_group *groupSelector() const { return m_groupSel; }

signals:
    void delaychanged(int ci, float delta);
    void phasechanged(int ci);
    void groupchanged(int ci, int gi);

public slots:
    void slot_mschanged();
    void slot_cmchanged();
    void slot_delaychanged(int pos);
    void slot_phasechanged();
    void slot_chngroupchanged(int gi);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_group = 0;
    gcsx_chn *m_record = nullptr;
    int m_index = 0;
    QStringList m_speakerNames;
    filterinput_lineedit *m_fields[6];
    QSlider *m_slider;
    QPushButton *m_phase;
    outchn_delay_out_group *m_groupSel;
    bool m_updating = false;
};
