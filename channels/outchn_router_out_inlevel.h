// One cell of the routing matrix: the level in dB at which one input feeds one output, as a
// field and a slider. A drag sends at most one whole-dB level every 300 ms, always the latest.
#pragma once

#include <QTimer>
#include <QWidget>

class QSlider;
class filterinput_lineedit;

class outchn_router_out_inlevel : public QWidget
{
    Q_OBJECT
public:
    explicit outchn_router_out_inlevel(QWidget *parent = nullptr);

    void setIndex(int index) { m_index = index; }
    void setRange(float min, float max);
    void setValue(float x);
    float value() const { return m_value; }
    // The input source the cell's level belongs to; an edit keeps the one it was made on.
    void setSource(int source) { m_source = source; }
    // Drops a level still waiting for its debounce (a load or a source change replaced it).
    void cancelPending() { m_wait.stop(); }
    bool hasPending() const { return m_wait.isActive(); }
    filterinput_lineedit *field() const { return m_field; }
    QSlider *slider() const { return m_slider; }

    static constexpr int kDebounceMs = 300;

signals:
    void valueChanged(int idx, float value, int source);

public slots:
    void slot_valuechanged_slider(int value);
    void slot_valuechanged_wheel();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_index = 0;
    float m_min = -40.0f;
    float m_max = 0.0f;
    float m_value = 0.0f;
    filterinput_lineedit *m_field;
    QSlider *m_slider;
    bool m_updating = false;
    // The level debounce: a timer rather than a nested event loop, so nothing re-enters.
    QTimer m_wait;
    float m_pending = 0.0f;
    int m_source = 0;
    int m_pendingSource = 0;
};
