// An impulse response as the installer reads it: its level in dB against time from the timing
// reference, with the arrival marked, so a late reflection or a second arrival shows at a glance.
#pragma once

#include <QWidget>
#include <vector>

class ImpulseView : public QWidget
{
    Q_OBJECT
public:
    explicit ImpulseView(QWidget *parent = nullptr);

    // `impulse` starts at the timing reference; empty clears the view.
    void setImpulse(const std::vector<float> &impulse, double sampleRate, double arrivalMs,
                    const QString &title);
    QString title() const { return m_title; }
    QSize sizeHint() const override { return {520, 160}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<float> m_db; // the level at each sample, 0 dB at the peak
    double m_rate = 48000, m_arrivalMs = 0;
    QString m_title;
};
