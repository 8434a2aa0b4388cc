#include "package/packagetrust.h"

#include "appfolders.h"
#include "package/packagesignature.h"

#include <QDebug>
#include <QFileInfo>
#include <QSettings>

PackageTrust PackageTrust::fromConfig(const QString &iniPath)
{
    PackageTrust trust;
    if (!QFileInfo(iniPath).isFile())
        return trust;
    const QSettings settings(iniPath, QSettings::IniFormat);
    trust.m_allowUnsigned = settings.value(allowUnsignedSetting(), true).toBool();
    // QSettings gives a comma-separated value as a list and a single entry as a string.
    const QStringList entries = settings.value(trustedKeysSetting()).toStringList();
    for (const QString &entry : entries) {
        if (entry.trimmed().isEmpty())
            continue;
        Key key;
        if (parseKey(entry, &key))
            trust.m_keys.append(key);
        else
            qWarning().noquote() << "package trust: an entry of" << trustedKeysSetting() << "in" << iniPath
                                 << "is not a public key (\"name:base64key\"); left out:" << entry.trimmed();
    }
    return trust;
}

PackageTrust PackageTrust::fromProgramConfig()
{
    return fromConfig(AppFolders::programConfigFile());
}

bool PackageTrust::parseKey(const QString &text, Key *key)
{
    const QString entry = text.trimmed();
    const int colon = entry.lastIndexOf(QLatin1Char(':'));
    const QString name = colon < 0 ? QString() : entry.left(colon).trimmed();
    const QByteArray encoded = entry.mid(colon + 1).trimmed().toLatin1();
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        encoded, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != PackageSignature::PublicKeyBytes)
        return false;
    if (colon >= 0 && name.isEmpty())
        return false;
    key->name = name;
    key->publicKey = decoded.decoded;
    return true;
}

QString PackageTrust::keyText(const QString &name, const QByteArray &publicKey)
{
    const QString encoded = QString::fromLatin1(publicKey.toBase64());
    return name.isEmpty() ? encoded : name + QLatin1Char(':') + encoded;
}

bool PackageTrust::isUsableName(const QString &name)
{
    if (name != name.trimmed())
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char(',') || c == QLatin1Char(':') || c == QLatin1Char('"') ||
            c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

const PackageTrust::Key *PackageTrust::find(const QByteArray &publicKey) const
{
    for (const Key &key : m_keys) {
        if (key.publicKey == publicKey)
            return &key;
    }
    return nullptr;
}

QString PackageTrust::signerName(const Key &key)
{
    return key.name.isEmpty() ? PackageSignature::fingerprint(key.publicKey) : key.name;
}
