// The one line in the top bar that says what the program did last ("Sent: Ch 3 band 7 ...",
// "Saved backup to ...", "Export written: ch5.txt"). Anything in the window may say something;
// the newest message stands until the next.
#pragma once

#include <QObject>
#include <QString>

class QFontMetrics;

class StatusLine : public QObject
{
    Q_OBJECT
public:
    static StatusLine *instance();
    static void say(const QString &text) { instance()->setText(QString(), text); }
    // A label and its value ("Sent: ", "Ch 3 band 7: 1000 Hz"): short of room, the label gives
    // way first, so the value is read whole.
    static void say(const QString &label, const QString &value)
    {
        instance()->setText(label, value);
    }
    // The text as it fits `width` in `metrics`: whole when it can be; else the label shortened,
    // then the value shortened in its middle (its end, where the new value stands, kept).
    static QString fitted(const QString &label, const QString &value, const QFontMetrics &metrics,
                          int width);

    QString text() const { return m_label + m_value; }
    QString label() const { return m_label; }
    QString value() const { return m_value; }
    void setText(const QString &label, const QString &value);

signals:
    void changed(const QString &text);

private:
    QString m_label, m_value;
};
