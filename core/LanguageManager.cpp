#include "LanguageManager.h"

#include "LanguageTables.h"
#include "Logging.h"
#include "gcsx_param.h"

#include <QDebug>

namespace
{

void fill(QMap<QString, QString> &map, const LanguageTable &table)
{
    for (int i = 0; i < table.count; ++i)
        map.insert(QString::fromUtf8(table.entries[i].key),
                   QString::fromUtf8(table.entries[i].text));
}

// Texts of this program's own features ("norva." keys). They are English in every language
// until translated; the amplifier tool's tables above are kept as they ship.
const LanguageEntry kProgramTexts[] = {
    {"norva.upgradeRunning",
     "The firmware upgrade is running. Closing now would leave the amplifier without working "
     "firmware: wait until it has finished."},
    {"norva.quitDuringUpgrade",
     "A firmware upgrade is running. Quitting now can leave the amplifier without working "
     "firmware, waiting in its loader. Quit anyway?"},
    {"norva.inLoader",
     "The amplifier is waiting for firmware: its last upgrade did not finish. Choose the "
     "firmware file for it and press Upgrade."},
    {"norva.crcMismatch",
     "The amplifier did not receive the firmware intact, so it was not started. It is waiting "
     "in its loader: choose the file again and press Upgrade."},
    {"norva.backupSaved", "The amplifier's scenes and settings were backed up to:"},
    {"norva.backupFailed",
     "The amplifier's scenes and settings could not be backed up. Go on without a backup?"},
    {"norva.slotUnreadable", "Scene %1 could not be read: no file was written."},
    {"norva.verifyFailed", "Scene %1 on the amplifier differs from what was written."},
    {"norva.verifying", "Checking"},
    {"norva.slotWriteFailed", "Scene %1 could not be written to the amplifier."},
    {"norva.recallFailed",
     "Scene %1 could not be recalled: the amplifier did not answer as expected. Connect again "
     "to see what it plays."},
    {"norva.factoryResetErases",
     "Every setting and every stored scene on the amplifier is erased; a backup is made first."},
    {"norva.loadAllReplaces",
     "Every scene slot on the amplifier is replaced by the file's scenes; a backup is made "
     "first."},
    {"norva.factoryResetFailed",
     "The factory reset did not reach the amplifier: its settings were not changed."},
    {"norva.unsentOnClose",
     "%1 changes could not be sent to the amplifier before closing: it keeps its earlier "
     "values for them."},
    {"norva.fileRefused", "%1 was not loaded: %2. Nothing was sent or changed."},
    {"norva.deleteFailed", "Scene %1 could not be deleted from the amplifier."},
    {"norva.upgradeFailed",
     "The upgrade did not start: the amplifier did not confirm it. Its firmware was not "
     "changed; the program connects to it again."},
};

} // namespace

LanguageManager *LanguageManager::instance()
{
    static LanguageManager manager;
    return &manager;
}

LanguageManager::LanguageManager()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("coooo"),
                 QStringLiteral("language"))
{
    fill(m_simplified, simplifiedChineseTable());
    fill(m_english, englishTable());
    fill(m_russian, russianTable());
    fill(m_traditional, traditionalChineseTable());
    setLangMap(savedLanguage());
}

int LanguageManager::savedLanguage() const
{
    bool ok = false;
    const int v = m_settings.value(QStringLiteral("Start/Language")).toInt(&ok);
    return ok ? v : 0;
}

void LanguageManager::setLangMap(int index)
{
    // A negative value from a damaged settings file is out of range too.
    if (index > 3 || index < 0) {
        m_index = 0;
        m_current = &m_english;
        m_settings.setValue(QStringLiteral("Start/Language"), 0);
    } else {
        m_index = index;
        const QMap<QString, QString> *tables[] = {&m_english, &m_simplified, &m_russian,
                                                  &m_traditional};
        m_current = tables[index];
        m_settings.setValue(QStringLiteral("Start/Language"), index);
        qCDebug(lcUi) << "setLangMap" << 53 << index;
    }
    m_settings.sync();
}

QString LanguageManager::text(const QString &key) const
{
    const auto it = m_current->constFind(key);
    if (it != m_current->constEnd())
        return it.value();
    for (const LanguageEntry &e : kProgramTexts)
        if (key == QLatin1String(e.key))
            return QString::fromUtf8(e.text);
    qCDebug(lcUi).noquote() << QStringLiteral("find language field [") + key +
                                   QStringLiteral("] failed!!!");
    return key;
}

int LanguageManager::tableSize(int index) const
{
    switch (index) {
    case English:
        return m_english.size();
    case SimplifiedChinese:
        return m_simplified.size();
    case Russian:
        return m_russian.size();
    case TraditionalChinese:
        return m_traditional.size();
    }
    return 0;
}

QStringList speakerPositionNames()
{
    QStringList names;
    for (int i = 0; i < kSpeakerPositions; ++i)
        names << langText(speakerPositionKey(i));
    return names;
}
