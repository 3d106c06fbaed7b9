// The microphone window of the karaoke models: the settings panel above the microphone EQ.
#pragma once

#include "MoveableWidget.h"

class MicConfPanel;
class MicEQPanel;
class QLabel;
class QVBoxLayout;
class dspctrlservice;
class mLabel;

// The panels, labels and layout are created with this window as parent, so Qt deletes them with
// it; callers of the accessors must not.
class MicMainPanel : public MoveableWidget
{
    Q_OBJECT
public:
    explicit MicMainPanel(dspctrlservice *service);

    void retranslate();
    MicConfPanel *confPanel() const { return m_conf; }
    MicEQPanel *eqPanel() const { return m_eq; }
    mLabel *closeButton() const { return m_close; }

public slots:
    // Both arguments are ignored; they are there to match the signal of the close label.
    void slot_onclicked_close(int idx, const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    MicConfPanel *m_conf;
    MicEQPanel *m_eq;
    QVBoxLayout *m_layout;
    QLabel *m_topBar;
    QLabel *m_title;
    mLabel *m_close;
};
