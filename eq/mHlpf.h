// The editor of one crossover (high-pass or low-pass) of the current channel: corner frequency,
// type (Butterworth, Bessel, Linkwitz-Riley) and slope (off, 6 to 48 dB per octave).
#pragma once

#include "gcsx_param.h"

#include <QWidget>

class QComboBox;
class QLabel;
class filterinput_lineedit;

class mHlpf : public QWidget
{
    Q_OBJECT
public:
    explicit mHlpf(QWidget *parent = nullptr);

    void setChannel(int ci) { m_channel = ci; }
    void setFilter(int fi, paramfilter *filter);
    void setFilter(paramfilter *filter);
    void setTitle(const QString &title);
    void retranslate();
    void updateShow();

    filterinput_lineedit *freqField() const { return m_freq; }
    QComboBox *typeBox() const { return m_type; }
    QComboBox *slopeBox() const { return m_slope; }
    QLabel *titleLabel() const { return m_title; }

signals:
    void filterChanged(int fi, paramfilter *filter);
    // The crossover of a channel in a Link X group changed.
    void linkx_freqslope(int ci, int fi);

public slots:
    void slot_updatefreq();
    void slot_typeChanged(int index);
    void slot_slopeChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool linked() const;

    QLabel *m_title;
    QLabel *m_captions[3];
    int m_channel = 0;
    filterinput_lineedit *m_freq;
    QComboBox *m_type;
    QComboBox *m_slope;
    paramfilter *m_filter = nullptr;
    int m_filterIndex = kHpfIndex;
    bool m_updating = false;
};
