// The numeric column of one EQ band: its number, frequency, Q and gain fields.
#pragma once

#include "gcsx_param.h"

#include <QWidget>

class QLabel;
class filterinput_lineedit;

class filterInput : public QWidget
{
    Q_OBJECT
public:
    explicit filterInput(QWidget *parent = nullptr);

    void init(int fi);
    void setFilter(int fi, paramfilter *pf);
    void refresh();
    // While a channel's EQ is bypassed its gain fields show 0.0 and take no edits.
    void setGainShowsZero(bool on);
    void setFixedFreq(bool on);
    void focusField(int idx);
    filterinput_lineedit *field(int idx) const { return m_fields[idx]; }
    QLabel *titleLabel() const { return m_title; }

signals:
    void paramsChanged(int fi, paramfilter *pf);
    void keyPress_left(int arg, int idx);
    void keyPress_right(int arg, int idx);
    void keyPress_return(int arg);

public slots:
    void slot_updatefreq();
    void slot_updateqs();
    void slot_updategain();
    void slot_keyPress_left(int idx);
    void slot_keyPress_right(int idx);
    void slot_keyPress_return(int idx);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Reads field idx; false when its text is no number.
    bool read(int idx, float *value) const;

    QLabel *m_title;
    filterinput_lineedit *m_fields[3];
    int m_fi = 0;
    paramfilter *m_pf = nullptr;
    bool m_updating = false;
    bool m_gainShowsZero = false;
};
