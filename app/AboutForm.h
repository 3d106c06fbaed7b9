// The About window: logo, build stamp, program version, and the connected amplifier's model
// and firmware version.
#pragma once

#include "MoveableWidget.h"

class mLabel;
class QLabel;
class QPushButton;
class QTextBrowser;

class AboutForm : public MoveableWidget
{
    Q_OBJECT
public:
    static constexpr const char *kVersion = NORVA_VERSION;

    AboutForm();
    // "Build [date time]\r\n\r\nPC Version: V1.0.2\r\n\r\nDSP Version:<model> DSP Vx.y.z\r\n\r\n"
    static QString aboutText();
    static QString logHint();
    void refreshText();
    QString shownText() const;

public slots:
    void Event10Ms() {}
    void slot_onclose(int i, const QString &title);
    void slot_onOK();
    void slot_product_model_changed();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fitTexts();
    QString m_textStyle;
    mLabel *m_title;
    mLabel *m_close;
    QWidget *m_content;
    QLabel *m_logo;
    QTextBrowser *m_text;
    QPushButton *m_ok;
};
