// The one line in the top bar that says what the program did last ("Sent: Ch 3 band 7 ...",
// "Saved backup to ...", "Export written: ch5.txt"). Anything in the window may say something;
// the newest message stands until the next.
#pragma once

#include <QObject>
#include <QString>

class StatusLine : public QObject
{
    Q_OBJECT
public:
    static StatusLine *instance();
    static void say(const QString &text) { instance()->setText(text); }

    QString text() const { return m_text; }
    void setText(const QString &text);

signals:
    void changed(const QString &text);

private:
    QString m_text;
};
