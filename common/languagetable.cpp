#include "common/languagetable.h"

#include <QDomDocument>
#include <QFile>
#include <QHash>

namespace {

using TextMember = QString LanguageTable::*;

struct Entry
{
    const char *key;
    TextMember member;
};

#define KESTREL_LANGUAGE_ENTRY(key) {#key, &LanguageTable::key},
const Entry kEntries[] = {KESTREL_LANGUAGE_KEYS(KESTREL_LANGUAGE_ENTRY)};
#undef KESTREL_LANGUAGE_ENTRY

const QHash<QString, TextMember> &membersByKey()
{
    static const QHash<QString, TextMember> members = [] {
        QHash<QString, TextMember> map;
        for (const Entry &entry : kEntries)
            map.insert(QString::fromLatin1(entry.key), entry.member);
        return map;
    }();
    return members;
}

} // namespace

QMap<QString, QString> LanguageTable::load(const QString &filePath)
{
    QMap<QString, QString> texts;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return texts;

    QDomDocument document;
    if (!document.setContent(&file))
        return texts;

    // Only the root's direct children are entries; anything nested deeper belongs to the
    // entry above it and only contributes to that entry's text.
    for (QDomNode node = document.documentElement().firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!node.isElement())
            continue;
        const QDomElement element = node.toElement();
        const QString key = element.tagName();
        if (!texts.contains(key))
            texts.insert(key, element.text());
    }
    return texts;
}

void LanguageTable::fill(const QMap<QString, QString> &texts)
{
    for (const Entry &entry : kEntries)
        this->*entry.member = texts.value(QString::fromLatin1(entry.key));
}

bool LanguageTable::loadFile(const QString &filePath)
{
    const QMap<QString, QString> texts = load(filePath);
    fill(texts);
    return !texts.isEmpty();
}

QString LanguageTable::text(const QString &key) const
{
    const TextMember member = membersByKey().value(key, nullptr);
    return member ? this->*member : QString();
}

const QStringList &LanguageTable::keys()
{
    static const QStringList list = [] {
        QStringList names;
        for (const Entry &entry : kEntries)
            names.append(QString::fromLatin1(entry.key));
        return names;
    }();
    return list;
}

QString LanguageTable::fileForLanguage(const QString &languageSetting)
{
    return languageSetting == QLatin1String("en") ? QStringLiteral("./LanguageEN_COMMON.xml")
                                                  : QStringLiteral("./LanguageCN_COMMON.xml");
}

LanguageTable &languageTable()
{
    static LanguageTable *const table = new LanguageTable;
    return *table;
}
