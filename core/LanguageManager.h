// Every visible text, looked up by key in the current language: English, Simplified Chinese,
// Russian or Traditional Chinese. The choice is kept in the user's settings.
#pragma once

#include <QMap>
#include <QSettings>
#include <QString>

class LanguageManager
{
public:
    enum Language { English = 0, SimplifiedChinese = 1, Russian = 2, TraditionalChinese = 3 };

    static LanguageManager *instance();

    // The text for key in the current language; the key itself (and a debug line) when the
    // current table has no such key.
    QString text(const QString &key) const;
    void setLangMap(int index);
    int savedLanguage() const;
    int currentIndex() const { return m_index; }
    int tableSize(int index) const;

    LanguageManager();

private:
    int m_index = 0;
    const QMap<QString, QString> *m_current = nullptr;
    QMap<QString, QString> m_russian;
    QMap<QString, QString> m_simplified;
    QMap<QString, QString> m_english;
    QMap<QString, QString> m_traditional;
    mutable QSettings m_settings;
};

// The text for key in the current language.
inline QString langText(const char *key)
{
    return LanguageManager::instance()->text(QString::fromUtf8(key));
}

// A speaker position's name (name_type 0-24) as sharedText gives it; empty for another code.
QString speakerPositionName(int code);

// "Ch 3  FL TW": an output (from 0) and its speaker position, or "Ch 3" when it has none.
QString outputLabel(int ci, int nameType);

// The 25 speaker positions (name_type 0-24) in the current language.
QStringList speakerPositionNames();

// The text for key in code the command line shares with the window (measuring, tuning, the
// history's step names): in the window's language once the window has started its languages,
// in English otherwise, so norva-ctl speaks English whatever language the window was left in.
QString sharedText(const char *key);

// The keys of the program's own texts (those beyond the amplifier tool's tables).
QStringList programTextKeys();
