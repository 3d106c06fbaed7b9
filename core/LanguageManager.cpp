#include "LanguageManager.h"

#include "LanguageTables.h"
#include "Logging.h"
#include "gcsx_param.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>

// Outside the anonymous namespace: the resource's initialiser is a global function.
static void initProgramTexts()
{
    Q_INIT_RESOURCE(ProgramTexts);
}

namespace
{

// Adds the table to whatever the map already holds; nothing is cleared first. QMap::insert
// replaces the value of a key it already has, so if a table names a key twice the later entry wins
// and the map ends up with fewer entries than table.count. A table with count 0 leaves the map as
// it was.
void fill(QMap<QString, QString> &map, const LanguageTable &table)
{
    // The loop is bounded by count and not by an end marker, so count must not exceed the number
    // of entries. fromUtf8 decodes and copies the bytes, so the map does not depend on the table's
    // storage afterwards. Keys are decoded here in the same way as in sharedText() and
    // addedText(), which is what lets a look-up by QString match.
    for (int i = 0; i < table.count; ++i)
        map.insert(QString::fromUtf8(table.entries[i].key),
                   QString::fromUtf8(table.entries[i].text));
}

// Texts the tables do not hold, by language (English, Simplified Chinese, Russian,
// Traditional Chinese; empty: the English one), from ProgramTexts.json. First the program's
// own ("norva." keys), then the keys one of the amplifier tool's tables lacks, which would
// otherwise show as raw keys ("router.rrfull" in Russian). The tables themselves are kept as
// they ship.
struct AddedText {
    QString text[4];
};

// The added texts by key, read once (the first look-up may come from a measuring thread). The
// file is built in: a fault in it is the build's, and a test reads it whole.
const QHash<QString, AddedText> &addedTexts()
{
    static const QHash<QString, AddedText> texts = [] {
        initProgramTexts();
        QHash<QString, AddedText> h;
        QFile file(QStringLiteral(":/texts/ProgramTexts.json"));
        if (!file.open(QIODevice::ReadOnly))
            return h;
        const QJsonObject all = QJsonDocument::fromJson(file.readAll()).object();
        const QString languages[] = {QStringLiteral("en"), QStringLiteral("zh_CN"),
                                     QStringLiteral("ru"), QStringLiteral("zh_TW")};
        for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
            AddedText e;
            const QJsonObject byLanguage = it.value().toObject();
            for (int i = 0; i < 4; ++i)
                e.text[i] = byLanguage.value(languages[i]).toString();
            h.insert(it.key(), e);
        }
        return h;
    }();
    return texts;
}

const AddedText *addedText(const QString &key)
{
    const auto it = addedTexts().constFind(key);
    return it == addedTexts().constEnd() ? nullptr : &it.value();
}

// False until the first call of instance(), then true for the rest of the run; nothing sets it
// back. It lets sharedText() and speakerPositionName() ask whether the manager is in use without
// creating it by asking. It is atomic because those two may be called from a measuring thread
// while the window is being started.
std::atomic<bool> g_windowLanguage{false};

} // namespace

// Builds the manager on the first call and hands out the same object from then on. That first call
// also changes the rest of the program: shared texts stop being fixed English and follow the saved
// language. A program that wants plain English output must therefore not call this, not even to
// read one text. Nothing reached from the constructor may call it either, since entering the
// initialisation of a local static again from within itself is undefined behaviour.
LanguageManager *LanguageManager::instance()
{
    // Has to stay above the flag. The constructor loads the tables and chooses a language, and
    // only when it has returned may g_windowLanguage become true and send other threads to the
    // manager. As with any local static, threads that arrive during the construction wait until it
    // is done.
    static LanguageManager manager;
    // The window's languages are started: the shared texts follow them from now on.
    static const bool started = (g_windowLanguage.store(true, std::memory_order_release), true);
    (void)started;
    // Never null, and the same address on each call. The object is static, so a caller may keep
    // the pointer but must not delete it.
    return &manager;
}

QString sharedText(const char *key)
{
    if (g_windowLanguage.load(std::memory_order_acquire))
        return LanguageManager::instance()->text(QString::fromUtf8(key));
    const AddedText *e = addedText(QString::fromUtf8(key));
    return e && !e->text[LanguageManager::English].isEmpty() ? e->text[LanguageManager::English]
                                                             : QString::fromUtf8(key);
}

// The settings object is made in the initialiser list because savedLanguage() reads from it in the
// body. The two names given to QSettings decide where the choice is kept: with other names an
// existing choice would not be found and the program would start in English. NativeFormat is the
// platform's usual store (the registry on Windows, for one), and UserScope gives every user of the
// computer a language of their own.
LanguageManager::LanguageManager()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("coooo"),
                 QStringLiteral("language"))
{
    // All four tables are loaded, not just the chosen one. A change of language then moves a
    // pointer and loads nothing, and tableSize() can answer for a language that is not in use. The
    // order of the four calls is free, since each fills a map of its own.
    fill(m_simplified, simplifiedChineseTable());
    // Needed whichever language is chosen, because text() falls back to this map for keys that the
    // chosen table and kAddedTexts both lack.
    fill(m_english, englishTable());
    fill(m_russian, russianTable());
    // kAddedTexts is not merged into the maps. text() consults it at look-up time, which keeps
    // tableSize() a count of the shipped entries alone and lets sharedText() use the same array
    // before any map exists.
    fill(m_traditional, traditionalChineseTable());
    // Sets m_current and m_index, which text() depends on, through the same function and range
    // check as a later change by the user. It also writes the value back, so the first start
    // already leaves an entry: a missing or unreadable one becomes 0, and a stored 7 is replaced
    // by 0.
    setLangMap(savedLanguage());
}

// Returns the stored number without a range check: 7 or -1 comes back as 7 or -1, and it is left
// to setLangMap() to refuse it. Only a missing entry or one that is no number is turned into 0
// here. Whoever wants to use the result as an index must check it against 0 to 3 first.
int LanguageManager::savedLanguage() const
{
    bool ok = false;
    // For a missing key value() returns an invalid QVariant, and its toInt() reports the failure
    // through ok. A number stored as text is converted as well, so "2" gives 2, while "abc" leaves
    // ok false. The same path therefore serves the very first start and a damaged entry.
    const int v = m_settings.value(QStringLiteral("Start/Language")).toInt(&ok);
    // 0 is English in the order used by setLangMap(). Another default language would have to be
    // set here for missing entries and also in the first branch of setLangMap(), which handles
    // numbers out of range.
    return ok ? v : 0;
}

// Changes the language of all later text() calls and stores the choice. Three things have to agree
// afterwards: m_index selects the column of kAddedTexts, m_current the table, and the saved value
// the language of the next start. Strings already handed out are copies and keep their language,
// and nothing is signalled from here, so the caller has to see to it that visible labels are set
// again. Choosing the present language once more is allowed and merely stores it again.
void LanguageManager::setLangMap(int index)
{
    // A negative value from a damaged settings file is out of range too.
    if (index > 3 || index < 0) {
        // The fallback is complete: column, table and stored value all become English together.
        // With -1 from the settings, m_index ends as 0 and text() reads column 0; if -1 were kept,
        // text() would read in front of the first element of AddedText::text.
        m_index = 0;
        // Moves together with m_index. If just one of the two fell back, shipped texts and added
        // texts would come up in different languages.
        m_current = &m_english;
        // The value out of range is overwritten and not left for the next start to stumble over
        // again. The caller gets no error: one that passed 4 can tell by savedLanguage() returning
        // 0.
        m_settings.setValue(QStringLiteral("Start/Language"), 0);
    } else {
        // In this branch index is 0 to 3, as two arrays of four elements require: tables just
        // below and AddedText::text in text(). A fifth language needs a place in both, a map with
        // its fill() call, a case in tableSize() and a higher limit in the test above.
        m_index = index;
        // This order gives the stored number its meaning: 0 English, 1 Simplified Chinese, 2
        // Russian, 3 Traditional Chinese. It must match the columns of kAddedTexts; with two
        // languages swapped here alone, a window would mix table texts of one with added texts of
        // the other. Even a swap in both places would turn a choice that users have already stored
        // into another language.
        const QMap<QString, QString> *tables[] = {&m_english, &m_simplified, &m_russian,
                                                  &m_traditional};
        // Points at one of the manager's own maps and owns nothing, so it stays valid as long as
        // the manager does and no text is copied. Index 2, for example, makes it point at
        // m_russian.
        m_current = tables[index];
        // savedLanguage() reads this same key. The name is spelt out there and in both branches
        // here, so renaming it means changing three places, and a choice stored under the old name
        // would then be ignored.
        m_settings.setValue(QStringLiteral("Start/Language"), index);
        // An accepted index is logged; the fallback to English above leaves no line, which is how
        // the two cases can be told apart in a log.
        qCDebug(lcUi) << "setLangMap" << 53 << index;
    }
    // Done for both branches. setValue() may keep the change in memory for a while, so without
    // sync() a program that is killed soon afterwards could lose the choice. sync() also reads in
    // what other processes have changed in the same settings, so it is more than a plain write.
    m_settings.sync();
}

QString LanguageManager::text(const QString &key) const
{
    const auto it = m_current->constFind(key);
    if (it != m_current->constEnd())
        return it.value();
    if (const AddedText *e = addedText(key)) {
        if (!e->text[m_index].isEmpty())
            return e->text[m_index];
        if (!e->text[English].isEmpty())
            return e->text[English];
    }
    // A key only the English table holds reads in English rather than as a key.
    const auto english = m_english.constFind(key);
    if (english != m_english.constEnd())
        return english.value();
    qCDebug(lcUi).noquote() << QStringLiteral("find language field [") + key +
                                   QStringLiteral("] failed!!!");
    return key;
}

// Counts the different keys in one language's shipped table, whatever language is in use and
// without the texts of kAddedTexts. A map holds one entry per key, so the result is lower than the
// table's own count when a key occurs twice. Equal sizes do not prove that two tables hold the
// same keys.
int LanguageManager::tableSize(int index) const
{
    // Goes by the names of the languages, while setLangMap() goes by the order of its array. One
    // index means the same language in both as long as the names stand for 0 to 3 in that array's
    // order, so the two have to be changed together.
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
    // An unknown index is answered with 0 and not taken for English as in setLangMap(). A result
    // of 0 can thus mean an unknown language or a table without entries.
    return 0;
}

QStringList programTextKeys()
{
    QStringList keys;
    for (auto it = addedTexts().constBegin(); it != addedTexts().constEnd(); ++it)
        if (it.key().startsWith(QLatin1String("norva.")))
            keys << it.key();
    keys.sort();
    return keys;
}

// Gives the name of a speaker position in the window's language, or the plain built-in name while
// no window language is in use. An unknown code gives an empty string and no replacement text, so
// a caller that joins the name to something else should check the code first, as outputLabel()
// does.
QString speakerPositionName(int code)
{
    // Which codes exist is decided by speakerPositionKey(): its nullptr is the sign of an unknown
    // code, and this function has no range check of its own.
    const char *key = speakerPositionKey(code);
    // Stands before both ways out, so an unknown code gives the same empty result with and without
    // a window, and neither fromUtf8() nor speakerPositionText() is reached with it.
    if (!key)
        return QString();
    // The same test as in sharedText(), repeated because the way without a window differs. For a
    // key such as "router.rrfull" kAddedTexts has no English text, so sharedText() would answer
    // with the bare key; here the English name comes from speakerPositionText() instead.
    if (g_windowLanguage.load(std::memory_order_acquire))
        return LanguageManager::instance()->text(QString::fromUtf8(key));
    // fromLatin1 takes each byte for one character, so the built-in names must stay within
    // Latin-1; a name written in UTF-8 with other letters would come out garbled. The tables use
    // fromUtf8 because they do hold such letters. Neither the manager nor its settings are touched
    // on this path.
    return QString::fromLatin1(speakerPositionText(code));
}

// Builds the short name of an output from its channel and, if it has one, its speaker position.
// Both parts follow the same flag, so once a window language is in use the channel word and the
// position are in that language, and before that both are English. The label is put together anew
// on each call, and a label that was stored does not follow a change of language.
QString outputLabel(int ci, int nameType)
{
    // Channels count from 0 in the code and from 1 for the user, so ci 0 gives "Ch 1" and ci 7
    // gives "Ch 8". The number is filled into a text pattern and not simply appended, which leaves
    // each language free to place it where it belongs.
    const QString ch = sharedText("norva.ch").arg(ci + 1);
    // 0 stands for an output without a position, and a code from kSpeakerPositions upwards or
    // below 0 is unknown; all of these give the channel alone, so ci 2 with nameType 0 is "Ch 3".
    // Without this check a code that speakerPositionName() does not know would leave two blanks
    // hanging at the end. The two blanks are the same gap as in the text of norva.ui.chNotUsed.
    return nameType > 0 && nameType < kSpeakerPositions
               ? ch + QStringLiteral("  ") + speakerPositionName(nameType)
               : ch;
}

// The place in the list is the position code, so a chooser filled from it can use the chosen row
// as the code. Sorting or filtering the result would break that link. The names are copies made at
// the time of the call, so a list kept over a change of language has to be fetched again.
QStringList speakerPositionNames()
{
    QStringList names;
    // Starts at 0 although outputLabel() treats 0 as "no position": the list needs a row for it,
    // or code 1 would stand in row 0 and every later name would be off by one. The upper end is
    // the same kSpeakerPositions that outputLabel() checks against, so each code it shows with a
    // name has a row here.
    for (int i = 0; i < kSpeakerPositions; ++i)
        names << langText(speakerPositionKey(i));
    return names;
}
