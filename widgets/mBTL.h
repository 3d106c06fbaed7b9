// The bridge (BTL) toggle of a channel pair.
#pragma once

#include <QToolButton>

class mBTL : public QToolButton
{
    Q_OBJECT
public:
    explicit mBTL(QWidget *parent = nullptr);
    void setIndex(int index) { m_index = index; }

signals:
    void onclicked(int i, bool checked);

public slots:
    void _doOnClicked();

private:
    int m_index = 0;
};
