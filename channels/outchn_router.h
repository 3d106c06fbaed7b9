// The router window: the routing matrix of the current input source (one row per input, one
// column per output) and each output's speaker type.
#pragma once

#include "MoveableWidget.h"
#include "gcsx_param.h"
#include "outchn_router_out.h"

class QLabel;
class mLabel;

class outchn_router : public MoveableWidget
{
    Q_OBJECT
public:
    outchn_router();

    void setParam(gcsx_param *param);
    void refresh();
    // A load or a source change replaces what the matrix shows: levels still waiting for
    // their debounce are dropped, never written over the new values.
    void cancelPendingLevels();
    void markSelected(int ci);
    void retranslate();
    void updateVisibility();

    outchn_router_out *column(int k) const { return m_columns[k]; }
    QLabel *rowLabel(int r) const { return m_labels[r]; }
    QLabel *rowBar(int r) const { return m_bars[r]; }
    mLabel *closeButton() const { return m_close; }
    // The window's size in design units for the counts and source of the moment.
    static QSize designSize();

signals:
    void channelchanged(int ci);
    void inLevelChanged_chn(int ci, int inSrc);
    void channelNameIdChanged(int ci);

public slots:
    void slot_onclicked_close(int idx, const QString &text);
    void slot_selectChannel(int chn);
    void slot_channelNameIdChanged(int ci);
    void slot_inLevelChanged_chn(int ci, int inSrc);
    void slot_speakerTypeChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeOnShow();
    void showSourceAndLabels();
    void syncTakenTypes();

    mLabel *m_title;
    mLabel *m_close;
    QLabel *m_topBar;
    QLabel *m_labels[outchn_router_out::kRows];
    QLabel *m_bars[outchn_router_out::kRows];
    outchn_router_out *m_columns[kChannels];
    gcsx_param *m_param = nullptr;
    QString m_inactiveBar;
    QString m_activeBar;
};
