// Two measured outputs summed as the listener hears them: their complex responses (taken
// against one timing reference) added, with the second's delay and polarity tried on the
// screen before anything is sent, against their ideal sum (the two magnitudes added). Send
// gives the amplifier what was tried, as one undo step.
#pragma once

#include "PairSum.h"
#include "TakeAnalysis.h"

#include <QMap>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class SumView;

class SumPanel : public QWidget
{
    Q_OBJECT
public:
    explicit SumPanel(QWidget *parent = nullptr);

    // A run's takes start anew; each output (from 0) measured with the delay and phase
    // switch it had then.
    void clear();
    void add(int ci, const TakeResult &result, double delayMs, float phase);

    QComboBox *first() const { return m_a; }
    QComboBox *second() const { return m_b; }
    // The second output's delay and polarity as tried.
    QDoubleSpinBox *delay() const { return m_delay; }
    QCheckBox *invert() const { return m_invert; }
    QPushButton *sendButton() const { return m_send; }
    SumView *view() const { return m_view; }
    // How the sum as tried lies from the ideal (worst and mean, dB), and as measured.
    PairSum::Loss tried() const { return m_tried; }
    PairSum::Loss measured() const { return m_measured; }

signals:
    // Output `ci` (from 0) to play with this delay (ms) and phase switch (0 or 180).
    void send(int ci, double delayMs, float phase);

private:
    struct Take {
        PairSum::Response h;
        double delayMs;
        float phase;
    };
    void chosen();
    void redraw();

    QMap<int, Take> m_takes;
    QComboBox *m_a, *m_b;
    QLabel *m_delayLabel;
    QDoubleSpinBox *m_delay;
    QCheckBox *m_invert;
    QPushButton *m_send;
    QLabel *m_verdict;
    SumView *m_view;
    PairSum::Loss m_tried, m_measured;
};
