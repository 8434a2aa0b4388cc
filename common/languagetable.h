#pragma once

#include "common/languagekeys.h"

#include <QMap>
#include <QString>
#include <QStringList>

// Every text the operator sees, keyed by the "zh..." names of the language files.
// One table lives for the whole process (languageTable()); the entry point fills it once,
// on the GUI thread, before any window exists. Afterwards it is only read, from any
// thread, so it needs no lock.
class LanguageTable
{
public:
    // One text per key, named exactly as the key, so the pages read e.g.
    // languageTable().zhSoftwareRunningTip.
#define KESTREL_DECLARE_LANGUAGE_TEXT(key) QString key;
    KESTREL_LANGUAGE_KEYS(KESTREL_DECLARE_LANGUAGE_TEXT)
#undef KESTREL_DECLARE_LANGUAGE_TEXT

    // Reads a language file into key -> text: the root element's direct child elements,
    // tag name as key, text content as text, first occurrence of a key wins. A missing
    // or malformed file gives an empty map (the program then runs with blank labels).
    static QMap<QString, QString> load(const QString &filePath);

    // Sets every text from the map by key; a key the map lacks gets an empty text.
    void fill(const QMap<QString, QString> &texts);

    // load() and fill() in one step; returns whether the file gave any text at all.
    bool loadFile(const QString &filePath);

    // The text of a key, empty for a key outside the table (keys are case-sensitive).
    QString text(const QString &key) const;

    // Every key, in fill order.
    static const QStringList &keys();

    // Language file for the "OptLan/language" setting: only the exact text "en" selects
    // English, anything else (including "EN" or nothing) Chinese.
    static QString fileForLanguage(const QString &languageSetting);
};

// The process-wide table, created on first use and never destroyed.
LanguageTable &languageTable();
