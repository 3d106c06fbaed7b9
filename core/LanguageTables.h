// The built-in language tables: key and text pairs in insertion order.
#pragma once

struct LanguageEntry {
    const char *key;
    const char *text; // UTF-8
};

struct LanguageTable {
    const LanguageEntry *entries;
    int count; // insertions; a key inserted twice counts twice
};

template <int N> LanguageTable tableOf(const LanguageEntry (&entries)[N])
{
    return LanguageTable{entries, N};
}

LanguageTable englishTable();
LanguageTable simplifiedChineseTable();
LanguageTable russianTable();
LanguageTable traditionalChineseTable();
