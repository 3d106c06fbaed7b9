// The delay and phase window: one row per output, with delay groups that move together.
#pragma once

#include "MoveableWidget.h"
#include "gcsx_param.h"

class QLabel;
class QPushButton;
class mLabel;
class outchn_delay_out;
class outchn_delay_title;

class outchn_delay : public MoveableWidget
{
    Q_OBJECT
public:
    outchn_delay();

    void setParam(gcsx_param *param);
    void updateVisibility();
    void refreshAll();
    void retranslate();
    outchn_delay_out *row(int i) const { return m_rows[i]; }
    outchn_delay_title *header() const { return m_header; }
    mLabel *closeButton() const { return m_close; }
    QPushButton *distancesButton() const { return m_distances; }

signals:
    void outdelaychanged(int ci);
    void outphasechanged(int ci);
    // The installer asks to set the delays from each speaker's distance.
    void distancesRequested();

public slots:
    void slot_onclicked_close(int idx, const QString &text);
    void slot_outdelaychanged(int ci, float delta);
    void slot_outphasechanged(int ci);
    void slot_groupslotchanged(int ci, int gi);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeOnShow();

    mLabel *m_title;
    mLabel *m_close;
    QLabel *m_topBar;
    QPushButton *m_distances;
    QWidget *m_panel;
    outchn_delay_title *m_header;
    outchn_delay_out *m_rows[kChannels];
    gcsx_param *m_param = nullptr;
};
