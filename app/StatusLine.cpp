#include "StatusLine.h"

#include "Logging.h"

#include <QFontMetrics>

StatusLine *StatusLine::instance()
{
    static StatusLine line;
    return &line;
}

void StatusLine::setText(const QString &label, const QString &value)
{
    // One line: a message that brings its own line breaks is joined up (a label keeps its
    // trailing space before the value).
    const QString l =
        label.simplified() + (label.endsWith(QLatin1Char(' ')) ? QStringLiteral(" ") : QString());
    const QString v = value.simplified();
    if (l == m_label && v == m_value)
        return;
    m_label = l;
    m_value = v;
    qCDebug(lcUi, "status: %s", qPrintable(text()));
    emit changed(text());
}

QString StatusLine::fitted(const QString &label, const QString &value, const QFontMetrics &metrics,
                           int width)
{
    if (metrics.horizontalAdvance(label + value) <= width)
        return label + value;
    const int room = width - metrics.horizontalAdvance(value);
    const QString ellipsis(QChar(0x2026));
    if (!label.isEmpty() && room > metrics.horizontalAdvance(ellipsis + QLatin1Char(' '))) {
        // The label cut at its end, its ellipsis before the value.
        return metrics.elidedText(label.trimmed(), Qt::ElideRight,
                                  room - metrics.horizontalAdvance(QLatin1Char(' '))) +
               QLatin1Char(' ') + value;
    }
    return metrics.elidedText(value, Qt::ElideMiddle, width);
}
