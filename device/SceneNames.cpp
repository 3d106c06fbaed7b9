/*
 * Keeps slot names in QSettings, one entry per unit and slot, and passes the text through clean
 * both when storing and when loading. fileText collects its lines through name, so a backup lists
 * exactly what name returns.
 */
#include "SceneNames.h"

#include <QSettings>

namespace scenenames
{

namespace
{

// Slots count from 0 in the code but from 1 in the settings: slot 0 is stored under "slot1".
QString key(const QString &unit, int slot)
{
    // The unit key holds '/' (serial/product/model): each part is a settings group.
    return QStringLiteral("sceneNames/%1/slot%2").arg(unit).arg(slot + 1);
}

} // namespace

QString clean(const QString &typed)
{
    QString out;
    out.reserve(typed.size());
    // Format characters and some controls are not whitespace to simplified(), so they become
    // spaces first and then collapse with their neighbours.
    for (const QChar c : typed)
        out += (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
                c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
                   ? QChar(QLatin1Char(' '))
                   : c;
    out = out.simplified();
    if (out.size() > kMaxLength) {
        out.truncate(kMaxLength);
        // Never half a surrogate pair.
        if (out.at(out.size() - 1).isHighSurrogate())
            out.chop(1);
        // The cut can fall just after a space: 31 letters, a space and more text end as 31
        // characters.
        out = out.trimmed();
    }
    return out;
}

QString name(const QString &unit, int slot)
{
    if (unit.isEmpty() || slot < 0)
        return QString();
    return clean(QSettings().value(key(unit, slot)).toString());
}

void setName(const QString &unit, int slot, const QString &typed)
{
    if (unit.isEmpty() || slot < 0)
        return;
    const QString n = clean(typed);
    QSettings s;
    if (n.isEmpty())
        s.remove(key(unit, slot));
    else
        s.setValue(key(unit, slot), n);
}

QString fileText(const QString &unit, int slotCount)
{
    QString text;
    for (int i = 0; i < slotCount; ++i) {
        const QString n = name(unit, i);
        if (!n.isEmpty())
            text += QStringLiteral("slot %1: %2\n").arg(i + 1).arg(n);
    }
    return text;
}

} // namespace scenenames
