// A label that acts as a button: a left press reports its index and text.
#pragma once

#include <QLabel>

class mLabel : public QLabel
{
    Q_OBJECT
public:
    explicit mLabel(QWidget *parent = nullptr);
    void setIndex(int index) { m_index = index; }

signals:
    void onclicked(int i, QString title);

public slots:
    void clicked_slot();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    int m_index = 0;
};
