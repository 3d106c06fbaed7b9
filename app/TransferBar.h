// The small bar beside the connect button that shows how far a block transfer (sync, scenes)
// has come, drawn from what the service reports.
#pragma once

#include <QWidget>

class dspctrlservice;

class TransferBar : public QWidget
{
    Q_OBJECT
public:
    TransferBar(dspctrlservice *service, QWidget *parent = nullptr);

    double fraction() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setFraction(double fraction);
    int fillWidth(double fraction) const;

    double m_fraction;
    int m_paintedWidth = -1;
};
