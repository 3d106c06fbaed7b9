#include "StatusLine.h"

#include "Logging.h"

StatusLine *StatusLine::instance()
{
    static StatusLine line;
    return &line;
}

void StatusLine::setText(const QString &text)
{
    // One line: a message that brings its own line breaks is joined up.
    QString line = text.simplified();
    if (line == m_text)
        return;
    m_text = line;
    qCDebug(lcUi, "status: %s", qPrintable(line));
    emit changed(line);
}
