// A dB volume control: a number display over a rotary knob, kept in step.
#pragma once

#include <QWidget>

class mVolume_numdb;
class mVolume_knob;

class mVolume : public QWidget
{
    Q_OBJECT
public:
    mVolume(QWidget *parent, float min, float max);
    void setValue(float v);
    mVolume_numdb *numdb() const { return m_numdb; }
    mVolume_knob *knob() const { return m_knob; }

signals:
    void valueChanged_db(float db);
    void focusIn();

public slots:
    void slot_valueChanged_db_numdb(float db);
    void slot_valueChanged_db_knob(float db);
    void slot_focusIn();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    mVolume_numdb *m_numdb;
    mVolume_knob *m_knob;
};
