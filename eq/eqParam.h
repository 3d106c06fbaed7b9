// The numeric editors of the 31 EQ bands of the current channel: per band its fields, a gain
// slider and an on/off switch, with keyboard navigation between the bands.
#pragma once

#include "gcsx_param.h"

#include <QWidget>

class QLabel;
class filterEnable;
class filterGain;
class filterInput;

class eqParam : public QWidget
{
    Q_OBJECT
public:
    explicit eqParam(QWidget *parent = nullptr);

    void setChannel(int ci) { m_channel = ci; }
    void setBands(paramfilter *first) { m_bands = first; }
    void setBypass(bool on);
    void setFixedFreq(bool on);
    void retranslate();

    filterInput *input(int fi) const { return m_inputs[fi]; }
    filterGain *gain(int fi) const { return m_gains[fi]; }
    filterEnable *enableSwitch(int fi) const { return m_enables[fi]; }

signals:
    void paramsChanged(int fi, paramfilter *pf);
    void gainChanged(int fi, float g);
    void enableChanged(int fi, bool en);
    // A band of a channel in a Link EQ group changed.
    void linkeq_filter(int ci, int fi);

public slots:
    void slot_gainChanged(int fi, float g);
    void slot_enableChanged(int fi, bool en);
    void slot_paramsChanged_input(int fi, paramfilter *pf);
    void slot_keyPress_left(int arg, int idx);
    void slot_keyPress_right(int arg, int idx);
    void slot_focusNextGroup(int arg);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool linked() const;
    paramfilter *band(int fi) const { return m_bands ? m_bands + fi : nullptr; }

    filterInput *m_inputs[kEqBands];
    filterGain *m_gains[kEqBands];
    filterEnable *m_enables[kEqBands];
    QLabel *m_labels[8];
    int m_channel = 0;
    paramfilter *m_bands = nullptr;
};
