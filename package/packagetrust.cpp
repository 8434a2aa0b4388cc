/*
 * Builds the set of public keys trusted for package signatures and the rule for unsigned packages.
 * fromConfig reads the allow setting and an inline key list from an INI file, then each key folder
 * through KeyFolder. Each unparseable entry, refused folder or bad key file becomes a logged
 * problem text. Any key source found, even a broken one, marks trust as configured, which turns
 * the default for unsigned packages from allowed to refused. allowUnsigned and unsignedRefusal
 * give the decision and its wording; find looks a signer up by exact key bytes.
 */
#include "package/packagetrust.h"

#include "common/appfolders.h"
#include "datamodel/settingvalue.h"
#include "package/packagesignature.h"
#include "platform/keyfolder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

// Characters that may change what a reader shows or where a line ends.
bool isHiddenOrBreaking(uint c)
{
    // Control, format, surrogate and line or paragraph separator categories count; ordinary spaces
    // do not.
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

QString PackageTrust::systemKeyFolder()
{
    // An empty environment value counts as unset and falls back to the fixed system folder.
    const QString overridden = qEnvironmentVariable(systemFolderVariable());
    return overridden.isEmpty() ? QStringLiteral("/etc/kestrel/trusted-keys.d") : overridden;
}

QStringList PackageTrust::keyFolders()
{
    QStringList folders{systemKeyFolder()};
    // The folder beside the executable is added only when an application object exists, since
    // applicationDirPath needs one.
    if (QCoreApplication::instance())
        folders.append(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("trusted-keys.d")));
    return folders;
}

PackageTrust PackageTrust::fromConfig(const QString &iniPath)
{
    return fromConfig(iniPath, keyFolders());
}

PackageTrust PackageTrust::fromConfig(const QString &iniPath, const QStringList &keyFolders)
{
    PackageTrust trust;
    // Without the INI file the defaults stay, but the key folders are still read below.
    if (QFileInfo(iniPath).isFile()) {
        QSettings settings(iniPath, QSettings::IniFormat);
        // Key names are UTF-8, as kestrel-pack writes them.
        settings.setIniCodec("UTF-8");
        const QVariant allow = settings.value(allowUnsignedSetting());
        if (allow.isValid()) {
            if (const std::optional<bool> value = SettingValue::toBool(allow)) {
                trust.m_allowSetting = *value;
            } else {
                // The safe side: unsigned packages are refused.
                trust.m_allowInvalid = true;
                trust.m_allowValue = SettingValue::describe(allow);
                trust.m_problems.append(
                    QStringLiteral("%1: %2=\"%3\" is not a boolean (true/false, yes/no, on/off, 1/0); "
                                   "unsigned packages are refused")
                        .arg(iniPath, allowUnsignedSetting(), trust.m_allowValue));
            }
        }
        // QSettings gives a comma-separated value as a list and a single entry as a string.
        const QStringList entries = settings.value(trustedKeysSetting()).toStringList();
        for (const QString &entry : entries) {
            if (entry.trimmed().isEmpty())
                continue;
            // A non-blank entry marks trust as configured even when it fails to parse, so a
            // mistyped key refuses unsigned packages rather than allowing them.
            trust.m_trustConfigured = true;
            Key key;
            if (parseKey(entry, &key))
                trust.m_keys.append(key);
            else
                trust.m_problems.append(QStringLiteral("%1: an entry of %2 is not a public key "
                                                       "(\"name:base64key\"); left out: %3")
                                            .arg(iniPath, trustedKeysSetting(), entry.trimmed()));
        }
    }
    for (const QString &folder : keyFolders)
        trust.readFolder(folder);
    // When m_allowInvalid is set, the allow problem is the first entry of m_problems, so dropping
    // it leaves only the key problems.
    trust.m_keyProblems = trust.m_problems;
    if (trust.m_allowInvalid)
        trust.m_keyProblems.removeFirst();
    for (const QString &problem : qAsConst(trust.m_problems))
        qWarning().noquote() << "package trust:" << problem;
    return trust;
}

void PackageTrust::readFolder(const QString &folder)
{
    const KeyFolder::Listing listing = KeyFolder::read(folder);
    // A refused folder still counts as configured, so unsigned packages are refused rather than
    // allowed when the key folder cannot be used.
    if (!listing.refusal.isEmpty()) {
        m_trustConfigured = true;
        m_problems.append(listing.refusal);
        return;
    }
    if (!listing.refusedFiles.isEmpty())
        m_trustConfigured = true;
    m_problems.append(listing.refusedFiles);
    // Each listed file marks trust as configured even when its content fails to parse.
    for (const KeyFolder::KeyFile &file : listing.files) {
        m_trustConfigured = true;
        Key key;
        if (parseKeyFile(file.content, &key))
            m_keys.append(key);
        else
            m_problems.append(QStringLiteral("the key file %1 is not a public key written by kestrel-pack "
                                             "--gen-key; left out")
                                  .arg(file.path));
    }
}

PackageTrust PackageTrust::fromProgramConfig()
{
    return fromConfig(AppFolders::programConfigFile());
}

bool PackageTrust::parseKey(const QString &text, Key *key)
{
    const QString entry = text.trimmed();
    // The last colon splits name from key, since base64 holds no colon: "ops:<key>" gives the name
    // "ops", and an entry without a colon is an unnamed key.
    const int colon = entry.lastIndexOf(QLatin1Char(':'));
    const QString name = colon < 0 ? QString() : entry.left(colon).trimmed();
    const QByteArray encoded = entry.mid(colon + 1).trimmed().toLatin1();
    QString problem;
    const QByteArray decoded =
        PackageSignature::decodeBase64(encoded, PackageSignature::PublicKeyBytes, &problem);
    if (decoded.isEmpty())
        return false;
    // A colon with nothing before it, as in ":<key>", is refused.
    if (colon >= 0 && name.isEmpty())
        return false;
    key->name = name;
    key->publicKey = decoded;
    return true;
}

bool PackageTrust::parseKeyFile(const QByteArray &content, Key *key)
{
    QByteArray line = content;
    // One trailing newline is allowed; a second line makes the content fail.
    if (line.endsWith('\n'))
        line.chop(1);
    const QString text = QString::fromUtf8(line);
    // Bytes that are not UTF-8 would come back changed.
    if (text.toUtf8() != line || text.contains(QLatin1Char('\n')))
        return false;
    return parseKey(text, key);
}

QString PackageTrust::keyText(const QString &name, const QByteArray &publicKey)
{
    const QString encoded = QString::fromLatin1(publicKey.toBase64());
    // An empty name writes the bare base64, which parseKey reads back as an unnamed key.
    return name.isEmpty() ? encoded : name + QLatin1Char(':') + encoded;
}

bool PackageTrust::isUsableName(const QString &name)
{
    // Blanks at either end would be lost, since parseKey trims the name it reads back.
    if (name != name.trimmed())
        return false;
    // "@" opens a typed value ("@ByteArray(...)", "@@") at the start of an INI value.
    if (name.startsWith(QLatin1Char('@')))
        return false;
    // An unpaired surrogate is no character: it has no UTF-8 form.
    if (QString::fromUtf8(name.toUtf8()) != name)
        return false;
    for (const uint c : name.toUcs4()) {
        if (isHiddenOrBreaking(c))
            return false;
        switch (c) {
        case ',':  // separates the list's entries
        case ':':  // separates the name from the key
        case ';':  // starts a comment in the INI file
        case '"':  // quotes in the INI file
        case '\\': // starts an escape in the INI file
            return false;
        default:
            break;
        }
    }
    return true;
}

bool PackageTrust::allowUnsigned() const
{
    // An invalid setting refuses unsigned packages whatever else is configured.
    if (m_allowInvalid)
        return false;
    if (m_allowSetting)
        return *m_allowSetting;
    // Without a setting, unsigned packages are allowed only when no key source marked trust as
    // configured and no key was loaded.
    return !m_trustConfigured && m_keys.isEmpty();
}

QString PackageTrust::unsignedRefusal() const
{
    if (allowUnsigned())
        return QString();
    if (m_allowInvalid)
        return QStringLiteral("%1 is \"%2\", which is not a boolean (true/false, yes/no, on/off, 1/0)")
            .arg(allowUnsignedSetting(), m_allowValue);
    if (m_allowSetting)
        return QStringLiteral("%1 is false").arg(allowUnsignedSetting());
    return QStringLiteral("signing keys are trusted, so unsigned packages are refused unless %1 is true")
        .arg(allowUnsignedSetting());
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
    if (key.name.isEmpty())
        return PackageSignature::fingerprint(key.publicKey);
    QString shown;
    for (const uint c : key.name.toUcs4()) {
        // Hidden or line-breaking characters are shown as U+FFFD, so a signer name cannot change
        // how a log line or message reads.
        if (isHiddenOrBreaking(c) || c > 0x10FFFF)
            shown += QChar(QChar::ReplacementCharacter);
        else
            shown += QString::fromUcs4(&c, 1);
    }
    return shown;
}
