// A push button that reports its index and text.
#pragma once

#include <QPushButton>

class eqBtn : public QPushButton
{
    Q_OBJECT
public:
    explicit eqBtn(QWidget *parent = nullptr);
    void setIndex(int index) { m_index = index; }
    int index() const { return m_index; }
    void setActive(bool enabled, const QColor &textColour);

signals:
    void onclicked(int i, QString title);

public slots:
    void clicked_slot();

private:
    int m_index = 0;
};
