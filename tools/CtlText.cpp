/*
 * Sends UTF-8 text to the two output streams and turns typed words into numbers, leaving the
 * caller's variable untouched when a check fails.
 */
#include "CtlText.h"

#include <cmath>
#include <cstdio>

void out(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void err(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stderr);
    std::fflush(stderr);
}

bool parseNumber(const QString &text, double lo, double hi, double *value)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < lo || v > hi)
        return false;
    *value = v;
    return true;
}

QString unknownOption(const QString &option, bool last, const QString &command)
{
    const QString help = QStringLiteral("(see norva-ctl %1 --help)").arg(command);
    // One arg call fills the places together, so a %2 typed in the option stays text.
    return last ? QStringLiteral("%1: no option of norva-ctl %2, or its value is missing %3")
                      .arg(option, command, help)
                : QStringLiteral("%1: no option of norva-ctl %2 %3").arg(option, command, help);
}

bool parseInt(const QString &text, int lo, int hi, int *value)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (!ok || v < lo || v > hi)
        return false;
    *value = v;
    return true;
}
