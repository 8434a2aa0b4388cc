#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Which package signers the program trusts, from the program configuration:
// "Package/trustedKeys" lists public keys, each "name:base64key" or a bare base64 key
// (32 bytes), comma-separated; "Package/allowUnsigned" (default true) lets packages
// without a signature through. Read once per package read; a plain value object.
class PackageTrust
{
public:
    struct Key
    {
        // Given at key generation; empty for a bare key.
        QString name;
        QByteArray publicKey;
    };

    static QString trustedKeysSetting() { return QStringLiteral("Package/trustedKeys"); }
    static QString allowUnsignedSetting() { return QStringLiteral("Package/allowUnsigned"); }

    // The trust of the INI file at iniPath; a missing file trusts no key and allows
    // unsigned packages. An entry that is not a key is logged and left out.
    static PackageTrust fromConfig(const QString &iniPath);
    // The same from the program configuration (AppFolders::programConfigFile()).
    static PackageTrust fromProgramConfig();

    // One "name:base64key" or "base64key" entry; false when it is not a key.
    static bool parseKey(const QString &text, Key *key);
    // The entry for a key: "name:base64key", or the bare key for an empty name.
    static QString keyText(const QString &name, const QByteArray &publicKey);
    // Whether a name can stand in an entry (no ",", ":", line break or outer blanks).
    static bool isUsableName(const QString &name);

    QList<Key> keys() const { return m_keys; }
    void addKey(const Key &key) { m_keys.append(key); }
    bool allowUnsigned() const { return m_allowUnsigned; }
    void setAllowUnsigned(bool allow) { m_allowUnsigned = allow; }

    // The trusted key equal to publicKey, or nullptr.
    const Key *find(const QByteArray &publicKey) const;
    // How the window and the command line name a signer: the key's name, or its
    // fingerprint when it has none.
    static QString signerName(const Key &key);

private:
    QList<Key> m_keys;
    bool m_allowUnsigned = true;
};
