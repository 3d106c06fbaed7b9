// The number display of a volume control: the value in dB, typed or wheeled, with a unit.
#pragma once

#include <QLabel>

class mVolume_numdb_lineedit;

class mVolume_numdb : public QLabel
{
    Q_OBJECT
public:
    explicit mVolume_numdb(QWidget *parent = nullptr);
    void setRange(float min, float max);
    void setValue(float v);
    mVolume_numdb_lineedit *field() const { return m_field; }
    QLabel *unitLabel() const { return m_unit; }

signals:
    void valueChanged_db(float db);
    void focusIn();

public slots:
    void slot_numberenter();
    void slot_focusIn();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    float m_min = -40.0f;
    float m_max = 6.0f;
    mVolume_numdb_lineedit *m_field;
    QString m_shown = QStringLiteral("0.0"); // what an unreadable entry falls back to
    QLabel *m_unit;
};
