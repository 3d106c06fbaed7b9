// The response graph: the summed EQ and crossover curve of the current output channel (and of
// the channels the user chose to show), with filter points to drag (frequency and gain) and
// to wheel (Q of a band, slope of a crossover).
#pragma once

#include "WheelNotches.h"
#include "eqwin_axis.h"
#include "eqwin_curve.h"
#include "gcsx_param.h"

#include <QWidget>
#include <array>
#include <memory>

class ChannelMeasurements;
class eqwin_chn;

class eqwin : public QWidget
{
    Q_OBJECT
public:
    explicit eqwin(QWidget *parent = nullptr);
    ~eqwin() override;

    void showChannels(bool keepLayout);
    void setParam(gcsx_param *p, int count);
    void relayoutAll();
    void selectChannel(int ci);
    void copyFilter(int ci, int fi, const paramfilter *src);
    void resetEq(int ci);
    void setBypass(int ci, bool on);
    void setFixedFreqMode(int ci, bool on);

    int currentChannel() const { return m_channel; }
    int pressed() const { return m_pressed; }
    // The point under the mouse on the current curve (-1 when none); drawn highlighted.
    int hovered() const { return m_hovered; }
    const eqwin_axis &axis() const { return m_axis; }
    eqwin_curve &curve(int ci) { return *m_curves[ci]; }
    eqwin_chn *channelButton(int ci) const { return m_buttons[ci]; }
    // Widget position of filter fi of the current channel's point.
    QPoint pointPosition(int fi) const;
    static QColor channelColour(int ci);

    // The measurements to draw for the current channel: smoothed measurement, target and the
    // predicted result (the measurement through the channel's EQ and crossovers), with the
    // target level on the 0 dB line.
    void setMeasurements(const ChannelMeasurements *m);
    // Bands a match proposes, drawn as a dashed predicted result until cleared (nullptr).
    void setPreview(const gcsx_chn *proposed);
    // Every output as it was before a car tune, its result drawn dotted beside the predicted
    // one for whichever channel is shown, until cleared (nullptr).
    void setBefore(const gcsx_chn *channels);
    bool showsBefore() const { return m_before != nullptr; }

signals:
    void filterchanged(int chnidx, int filteridx, paramfilter *filter);
    // A band moved on a channel that may be in a Link EQ group.
    void linkeq_filter(int ci, int fi);
    void bypass_filterpeak(int ci);
    void channelchanged(int chnidx);

public slots:
    void slot_chn_selected(int ci);
    // Takes up whatever changed in the store since the graph last drew it: filters, bypass,
    // link groups, bridges, the output count. Runs whenever the event loop is about to sleep.
    void followStore();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // The point being dragged or turned, on the current curve; nullptr when there is none.
    eqwin_filter *pressedFilter() const;
    // Axis, channel buttons and every shown curve for the current size and output count.
    void layoutContents();
    bool curveShown(int ch) const;
    void drawCurve(QPainter &p, eqwin_curve &c);
    void drawMeasurement(QPainter &p);
    void drawReadout(QPainter &p);
    void setHovered(int fi);
    // Filter fi of the current curve changed through the graph: redraw, remember, report.
    void edited(int fi, bool moved);
    int hitFilter(const QPoint &plotPoint) const;
    // Curve ci after a bypass or graphic-mode change: laid out, redrawn, reported.
    void modeChanged(int ci);
    // Repaints are coalesced by Qt: an idle graph costs nothing.
    void changed() { update(); }
    // The graph drew this filter as it is now (its own edits need no second look).
    void remember(int ci, int fi);

    // What the graph last drew, to compare the store with (zeroed by make_unique).
    struct Drawn {
        paramfilter filters[kChannels][kFilters];
        int linkEQ[kChannels];
        int btlPair[kChannels];
        int outputs;
    };

    std::unique_ptr<eqwin_curve> m_curves[kChannels];
    eqwin_chn *m_buttons[kChannels];
    eqwin_curve *m_current = nullptr;
    std::unique_ptr<Drawn> m_drawn = std::make_unique<Drawn>();
    gcsx_param *m_param = nullptr;
    int m_pressed = -1;
    int m_hovered = -1;
    bool m_dragging = false; // the left button went down on m_pressed and is still held
    QPoint m_cursor;         // where the drag's readout goes
    int m_channel = 0;
    eqwin_axis m_axis;
    WheelNotches m_wheel;
    const ChannelMeasurements *m_measurements = nullptr;
    int m_measurementsDrawn = -1;
    int m_scaledFor = -1; // the channel the dB scale was last chosen for
    float overlayScale() const;
    std::unique_ptr<gcsx_chn> m_preview;
    std::unique_ptr<std::array<gcsx_chn, kChannels>> m_before;
};
