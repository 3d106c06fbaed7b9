// The EQ mode bar: graphic/parametric mode, reset of the bands, EQ bypass.
#pragma once

#include <QWidget>

class eqBtn;

class eqSet : public QWidget
{
    Q_OBJECT
public:
    explicit eqSet(QWidget *parent = nullptr);

    void setBypassChecked(bool on);
    void retranslate();
    bool graphicMode() const { return m_graphic; }
    // No bounds check is made: i must be 0, 1 or 2, the valid indices of m_buttons.
    eqBtn *button(int i) const { return m_buttons[i]; }

signals:
    void setPEQMode(bool set);
    void ResetEQ();
    void setBypassEQ(bool set);

public slots:
    void onclicked_slot(int i, const QString &title);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_graphic = false;
    bool m_bypass = false;
    QPalette m_palette;
    // Unlike the two flags above, these pointers have no initial value here, so each must be
    // assigned before button() is called.
    eqBtn *m_buttons[3];
};
