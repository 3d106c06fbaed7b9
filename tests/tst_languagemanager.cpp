// The four language tables, the lookup rules and the stored choice.
#include "LanguageManager.h"
#include "LanguageTables.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace
{

// Opens the language setting afresh on each call; the returned temporary writes its changes out
// when it is destroyed at the end of the statement. QSettings cannot be copied, so the return
// relies on C++17 constructing the result in place.
QSettings storedChoice()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("coooo"),
                     QStringLiteral("language"));
}

// Reads one table directly, without the fallbacks of LanguageManager::text(). The comparison is
// exact and case-sensitive.
QString textOf(const LanguageTable &t, const char *key)
{
    // Stays a null string when the key is missing, so isEmpty() in the tests below reads as "no
    // entry". The scan does not stop at a hit: for a key entered twice, such as "Tips", the later
    // row wins.
    QString found;
    for (int i = 0; i < t.count; ++i)
        if (qstrcmp(t.entries[i].key, key) == 0)
            found = QString::fromUtf8(t.entries[i].text);
    return found;
}

} // namespace

// Checks two views of the texts: the raw rows through textOf(), and what LanguageManager makes of
// them once gaps are filled. Languages go by number in the setting and in setLangMap(): 0 English,
// 1 Simplified Chinese, 2 Russian, 3 Traditional Chinese.
class tst_languagemanager : public QObject
{
    Q_OBJECT
    QTemporaryDir m_config;

private slots:
    // Runs once, ahead of init() and the tests. The environment variable has to be set before the
    // first QSettings is made, and the shared texts have to be read before
    // sharedTextsFollowTheWindow() starts the shared manager.
    void initTestCase()
    {
        // The settings land in a folder of the test's own.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        // Until a window starts its languages (norva-ctl never does), the shared texts are
        // English whatever language was stored.
        storedChoice().setValue(QStringLiteral("Start/Language"), 2);
        QCOMPARE(sharedText("norva.diff.noChange"), QStringLiteral("No change"));
        // The channel counts from 0, so 2 shows as "Ch 3". Here 1 as second argument adds a source
        // name; with 0, as in sharedTextsFollowTheWindow(), the label is the channel alone.
        QCOMPARE(outputLabel(2, 1), QStringLiteral("Ch 3  FL FULL"));
    }
    // Runs before each test and each data row, so a language stored by one never reaches the next.
    void init() { storedChoice().clear(); }

    void tableSizes()
    {
        // These count rows, while tableSize() below counts distinct keys: 183 rows with "Tips"
        // twice make 182. The Russian table has no "Tips", so both figures are 126. Adding or
        // removing a row means changing both sets.
        QCOMPARE(englishTable().count, 183); // "Tips" goes in twice
        QCOMPARE(simplifiedChineseTable().count, 183);
        QCOMPARE(traditionalChineseTable().count, 174);
        QCOMPARE(russianTable().count, 126);
        LanguageManager m;
        QCOMPARE(m.tableSize(LanguageManager::English), 182);
        QCOMPARE(m.tableSize(LanguageManager::SimplifiedChinese), 182);
        QCOMPARE(m.tableSize(LanguageManager::TraditionalChinese), 173);
        QCOMPARE(m.tableSize(LanguageManager::Russian), 126);
    }

    void russianKeepsEnglishWhereItShould()
    {
        const LanguageTable ru = russianTable(), en = englishTable();
        // Counts the Russian rows whose text equals the English one: 88 of 126, which leaves 38
        // that differ. A key the English table lacks yields a null string and does not count as
        // the same.
        int same = 0;
        for (int i = 0; i < ru.count; ++i)
            if (textOf(en, ru.entries[i].key) == QString::fromUtf8(ru.entries[i].text))
                ++same;
        QCOMPARE(same, 88);
        // With no "scene." row here, the Russian "scene.Read" that noTableShowsRawKeys() expects
        // can only come from the texts filled in beside the table.
        for (int i = 0; i < ru.count; ++i)
            QVERIFY2(!QByteArray(ru.entries[i].key).startsWith("scene."), ru.entries[i].key);
    }

    void coverageDifferences()
    {
        QVERIFY(textOf(simplifiedChineseTable(), "scene.Caution").isEmpty());
        QVERIFY(textOf(simplifiedChineseTable(), "writeError").isEmpty());
        QVERIFY(!textOf(englishTable(), "writeError").isEmpty());
        for (const char *k : {"KTV", "MIC EQ", "Bass Volume", "scene.Caution"})
            QVERIFY2(textOf(traditionalChineseTable(), k).isEmpty(), k);
        for (const char *k : {"router.center1", "router.center2", "router.rrhigh"})
            QVERIFY2(textOf(englishTable(), k).isEmpty(), k);
        // Every key of every table is an English key, except three router keys the English
        // table lacks.
        const QSet<QString> extras{QStringLiteral("router.center1"),
                                   QStringLiteral("router.center2"),
                                   QStringLiteral("router.rrhigh")};
        // Only this direction is checked: a table may lack English keys, but may not bring in new
        // ones beyond the three extras.
        for (const LanguageTable &t :
             {simplifiedChineseTable(), russianTable(), traditionalChineseTable()})
            for (int i = 0; i < t.count; ++i) {
                const QString k = QString::fromUtf8(t.entries[i].key);
                QVERIFY2(extras.contains(k) || !textOf(englishTable(), t.entries[i].key).isEmpty(),
                         t.entries[i].key);
            }
    }

    void givenRows_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("sc");
        QTest::addColumn<QString>("ru"); // "-" for no entry
        QTest::addColumn<QString>("tc");
        // The values must follow the order of the columns above. All four are strings, so a
        // swapped pair would not be caught by type. The key doubles as the row's name in the test
        // output.
        auto row = [](const char *k, const char *sc, const char *ru, const char *tc) {
            QTest::newRow(k) << QString::fromUtf8(k) << QString::fromUtf8(sc)
                             << QString::fromUtf8(ru) << QString::fromUtf8(tc);
        };
        row("options", "选项", "Опции", "選項");
        row("language", "语言", "Language", "語言");
        row("restore", "恢复出厂设置", "Заводские настройки", "恢復出廠設置");
        row("about", "关于", "О программе", "關於");
        row("spdifupgrade", "线控升级", "-", "線控升級");
        row("source", "输入源", "Главный вход", "輸入源");
        row("connected", "已连接", "подключение", "已連接");
        row("sync", "同步中 ...", "Sync ...", "同步中 ...");
        row("mainvol", "主音量", "Общая громкость", "主音量");
        row("main.geqmode", "图示均衡器", "Грф. Экв", "圖示等化器");
        row("router.rlfull", "后左 全频", "RL FULL", "後左 全頻");
        row("router.center1", "中置1", "-", "中置1");
        row("router.rrhigh", "-", "CENTER1", "-");
        row("main.restoreOK", "恢复出厂设置完成!\n", "-", "恢復出廠設置完成!\n");
        row("exit.warn", "当前场景尚未保存，退出将丢失数据，是否退出?", "-",
            "當前場景尚未保存，退出將丟失資料，是否退出?");
        row("about.ok", "确定", "ОК", "確定");
        row("Tips", "提示", "-", "提示");
    }
    void givenRows()
    {
        QFETCH(QString, key);
        QFETCH(QString, sc);
        QFETCH(QString, ru);
        QFETCH(QString, tc);
        // Kept in a named variable because the constData() pointers below are valid only while it
        // lives.
        const QByteArray k = key.toUtf8();
        // Turns "-" into the null string that textOf() returns for a missing key.
        const auto expect = [](const QString &want) {
            return want == QLatin1String("-") ? QString() : want;
        };
        // Goes to the tables rather than through LanguageManager, whose fallbacks would hide a
        // missing row.
        QCOMPARE(textOf(simplifiedChineseTable(), k.constData()), expect(sc));
        QCOMPARE(textOf(russianTable(), k.constData()), expect(ru));
        QCOMPARE(textOf(traditionalChineseTable(), k.constData()), expect(tc));
    }

    void englishTexts()
    {
        LanguageManager m;
        QCOMPARE(m.text(QStringLiteral("main.peqmode")), QStringLiteral("PEGMode"));
        // The two spaces belong to the key as well as to the text.
        QCOMPARE(m.text(QStringLiteral("scene.Preset  POS")), QStringLiteral("Preset  POS"));
        QCOMPARE(m.text(QStringLiteral("about.info")),
                 QStringLiteral("Build July 20 2020 10:10:08\r\n\r\nPC Version: V%1\r\n\r\n"
                                "DSP Version:%2-DSP V%3.%4.%5\r\n\r\n"));
    }

    void firstStartIsEnglishAndStored()
    {
        LanguageManager m;
        QCOMPARE(m.currentIndex(), 0);
        QCOMPARE(storedChoice().value(QStringLiteral("Start/Language")).toInt(), 0);
        // Needed beside the comparison above, since toInt() gives 0 for a missing entry too.
        QVERIFY(storedChoice().contains(QStringLiteral("Start/Language")));
    }

    // No language shows a raw key where the English table has a text: what a table lacks is
    // filled in that language (or, failing that, read in English); only an unknown key stays
    // raw, and says so in the log.
    void noTableShowsRawKeys()
    {
        // Must be stored before the manager is built, because the constructor reads it.
        storedChoice().setValue(QStringLiteral("Start/Language"), 2);
        LanguageManager m;
        QCOMPARE(m.currentIndex(), 2);
        QCOMPARE(m.text(QStringLiteral("scene.Read")), QStringLiteral("Читать"));
        QCOMPARE(m.text(QStringLiteral("router.rrfull")), QStringLiteral("RR FULL"));
        QVERIFY(m.text(QStringLiteral("main.restore")).startsWith(QStringLiteral("Вернуть")));
        // Has to be announced before the lookup that logs it. The test also fails if the message
        // never comes, so this proves the miss is logged.
        QTest::ignoreMessage(QtDebugMsg, "find language field [no.such.key] failed!!!");
        QCOMPARE(m.text(QStringLiteral("no.such.key")), QStringLiteral("no.such.key"));

        const LanguageTable english = englishTable();
        for (int language = 0; language < 4; ++language) {
            m.setLangMap(language);
            for (int i = 0; i < english.count; ++i) {
                const QString key = QString::fromUtf8(english.entries[i].key);
                // Getting the key back normally means the lookup failed; it is accepted only where
                // the English text is spelled exactly like its key.
                QVERIFY2(m.text(key) != key || key == QString::fromUtf8(english.entries[i].text),
                         qPrintable(QStringLiteral("%1 in language %2").arg(key).arg(language)));
            }
        }
    }

    // The program's own messages read in every language, translated.
    void programTextsAreTranslated()
    {
        LanguageManager m;
        for (const char *key :
             {"norva.backupFailed", "norva.loadAllReplaces", "norva.undo", "norva.copyChTo",
              "norva.factoryResetErases", "norva.unsentOnClose"}) {
            // Set again for each key, because the loop below leaves the manager in language 3.
            m.setLangMap(LanguageManager::English);
            const QString english = m.text(QLatin1String(key));
            QVERIFY(!english.startsWith(QLatin1String("norva.")));
            for (int language : {1, 2, 3}) {
                m.setLangMap(language);
                QVERIFY2(m.text(QLatin1String(key)) != english, key);
            }
            // The placeholders survive translation.
            QCOMPARE(m.text(QLatin1String(key)).count(QLatin1Char('%')),
                     english.count(QLatin1Char('%')));
        }
    }

    // Every text of the program's own is in all four languages with the same placeholders, so
    // no .arg() in another language drops a value or leaves a raw %2.
    void everyProgramTextIsComplete()
    {
        LanguageManager m;
        const QRegularExpression placeholder(QStringLiteral("%\\d"));
        // Lists a text's placeholders in sorted order, since a translation may move them: "%2 of
        // %1" matches "%1 of %2". Repeats are kept, so a text that uses %1 twice must do so in
        // each language.
        const auto placeholders = [&](const QString &t) {
            QStringList found;
            for (auto it = placeholder.globalMatch(t); it.hasNext();)
                found << it.next().captured();
            found.sort();
            return found;
        };
        const QStringList keys = programTextKeys();
        // Guards the loop below, which would pass without checking anything if the list were
        // empty.
        QVERIFY(keys.contains(QStringLiteral("norva.diff.changes")));
        for (const QString &key : keys) {
            m.setLangMap(LanguageManager::English);
            const QString english = m.text(key);
            QVERIFY2(!english.isEmpty() && english != key, qPrintable(key));
            for (int language : {1, 2, 3}) {
                m.setLangMap(language);
                const QString t = m.text(key);
                QVERIFY2(!t.isEmpty(), qPrintable(key));
                QCOMPARE(placeholders(t), placeholders(english));
            }
        }
    }

    // The texts file as a translator leaves it: every entry in known languages only (a
    // misspelt one would quietly read as English), the program's own in all four.
    void theTextsFileIsWhole()
    {
        // Read from the Qt resources built into the test, so it does not depend on the working
        // directory.
        QFile file(QStringLiteral(":/texts/ProgramTexts.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        QVERIFY2(doc.isObject(), qPrintable(error.errorString()));
        // Must stay in sorted order: QJsonObject::keys() returns sorted names, and the comparison
        // below is between whole lists.
        const QStringList languages{QStringLiteral("en"), QStringLiteral("ru"),
                                    QStringLiteral("zh_CN"), QStringLiteral("zh_TW")};
        const QJsonObject all = doc.object();
        for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
            // A value that is not an object becomes an empty one here and fails the next check.
            const QJsonObject e = it.value().toObject();
            QVERIFY2(!e.isEmpty(), qPrintable(it.key()));
            for (auto t = e.constBegin(); t != e.constEnd(); ++t)
                QVERIFY2(languages.contains(t.key()) && t.value().isString() &&
                             !t.value().toString().isEmpty(),
                         qPrintable(it.key() + QLatin1Char('/') + t.key()));
            // Entries under other names may leave languages out; these need exactly the four.
            if (it.key().startsWith(QLatin1String("norva.")))
                QVERIFY2(e.keys() == languages, qPrintable(it.key()));
        }
    }

    // Once the window has started its languages, the texts it shares with the command line
    // (the history's step names, measuring and tuning messages) follow the window's language.
    void sharedTextsFollowTheWindow()
    {
        storedChoice().setValue(QStringLiteral("Start/Language"), 2);
        LanguageManager::instance()->setLangMap(2);
        QCOMPARE(sharedText("norva.diff.noChange"), QStringLiteral("Без изменений"));
        QCOMPARE(outputLabel(0, 0), QStringLiteral("Канал 1"));
        // The shared manager outlives this test and init() clears only the settings, so English is
        // put back by hand as well as checked.
        LanguageManager::instance()->setLangMap(LanguageManager::English);
        QCOMPARE(sharedText("norva.diff.noChange"), QStringLiteral("No change"));
    }

    // One value on each side of the valid range 0 to 3.
    void outOfRangeChoiceFallsBackToEnglish_data()
    {
        QTest::addColumn<int>("stored");
        QTest::newRow("7") << 7;
        QTest::newRow("-1") << -1;
    }
    void outOfRangeChoiceFallsBackToEnglish()
    {
        QFETCH(int, stored);
        storedChoice().setValue(QStringLiteral("Start/Language"), stored);
        LanguageManager m;
        QCOMPARE(m.currentIndex(), 0);
        // The stored value was 7 or -1, so a 0 here shows that the constructor writes the
        // corrected choice back.
        QCOMPARE(storedChoice().value(QStringLiteral("Start/Language")).toInt(), 0);
        QCOMPARE(m.text(QStringLiteral("options")), QStringLiteral("Options"));
    }

    void keysAreExact()
    {
        LanguageManager m;
        m.setLangMap(1);
        // setLangMap() stores the choice at once, without waiting for the manager to be destroyed.
        QCOMPARE(storedChoice().value(QStringLiteral("Start/Language")).toInt(), 1);
        QCOMPARE(m.text(QStringLiteral("mainvol")), QStringLiteral("主音量"));
        QTest::ignoreMessage(QtDebugMsg, "find language field [Mainvol] failed!!!");
        QCOMPARE(m.text(QStringLiteral("Mainvol")), QStringLiteral("Mainvol"));
        m.setLangMap(3);
        // Tells the two Chinese tables apart, as Simplified has "选项" here; "mainvol" reads the
        // same in both.
        QCOMPARE(m.text(QStringLiteral("options")), QStringLiteral("選項"));
    }
};

// Runs on a QCoreApplication, so no display is needed. The class is declared in a .cpp file, which
// is why its moc output is included after it.
QTEST_GUILESS_MAIN(tst_languagemanager)
#include "tst_languagemanager.moc"
