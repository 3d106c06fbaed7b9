// The header row of the delay window: one caption per column.
#pragma once

#include <QWidget>

class QLabel;

class outchn_delay_title : public QWidget
{
    Q_OBJECT
public:
    explicit outchn_delay_title(QWidget *parent = nullptr);
    void retranslate();
    QLabel *caption(int i) const { return m_labels[i]; }

    static constexpr int kColumns = 8;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_labels[kColumns];
};
