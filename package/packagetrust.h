#pragma once

#include "datamodel/inforofconfig.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Which package signers the program trusts. Keys come from the program configuration,
// "Package/trustedKeys" (public keys, each "name:base64key" or a bare base64 key of 32
// bytes, comma-separated), and from the trusted-keys folders: one "*.pub" file per key,
// as kestrel-pack --gen-key writes it, in the system folder (/etc/kestrel/trusted-keys.d,
// or the folder KESTREL_TRUSTED_KEYS_DIR names) and in "trusted-keys.d" beside the
// program. "Package/allowUnsigned" decides about packages without a signature; without
// the line they are allowed only while no key is trusted. Read once per package read; a
// plain value object.
class PackageTrust
{
public:
    struct Key
    {
        // Given at key generation; empty for a bare key.
        QString name;
        QByteArray publicKey;
    };

    static QString trustedKeysSetting() { return QLatin1String(InforOfConfig::Key::TrustedKeys); }
    static QString allowUnsignedSetting() { return QLatin1String(InforOfConfig::Key::AllowUnsigned); }
    // The environment variable that moves the system's trusted-keys folder.
    static const char *systemFolderVariable() { return "KESTREL_TRUSTED_KEYS_DIR"; }

    // /etc/kestrel/trusted-keys.d, or the folder KESTREL_TRUSTED_KEYS_DIR names.
    static QString systemKeyFolder();
    // The system folder, then "trusted-keys.d" beside the program (when the application
    // object exists).
    static QStringList keyFolders();

    // The trust of the INI file at iniPath (UTF-8) and of keyFolders; a missing file
    // trusts only the folders' keys. Each problem (an entry or a key file that is not a
    // key, a refused folder, an allowUnsigned that is no boolean) is logged and kept in
    // problems().
    static PackageTrust fromConfig(const QString &iniPath);
    static PackageTrust fromConfig(const QString &iniPath, const QStringList &keyFolders);
    // The same from the program configuration (AppFolders::programConfigFile()).
    static PackageTrust fromProgramConfig();

    // One "name:base64key" or "base64key" entry (the base64 canonical); false when it is
    // not a key.
    static bool parseKey(const QString &text, Key *key);
    // The same for the content of a ".pub" file: UTF-8, one entry, one line end at most.
    static bool parseKeyFile(const QByteArray &content, Key *key);
    // The entry for a key: "name:base64key", or the bare key for an empty name.
    static QString keyText(const QString &name, const QByteArray &publicKey);
    // Whether a name comes back unchanged from every place that reads it: a ".pub" file, the
    // INI list, the signer line. Refused: outer blanks, control and format characters
    // (bidirectional controls among them), line and paragraph separators, and the
    // characters the list and the INI file give a meaning (, : ; " \).
    static bool isUsableName(const QString &name);

    QList<Key> keys() const { return m_keys; }
    void addKey(const Key &key) { m_keys.append(key); }

    // Whether a package without a signature may be used: true only when allowUnsigned is
    // true, or when the line is absent and no key is configured (no entry in the list, no
    // key file in a folder, no refused folder: trust that was meant but could not be read
    // still refuses unsigned packages). A value that is no boolean refuses them.
    bool allowUnsigned() const;
    // Sets allowUnsigned as if the configuration said so.
    void setAllowUnsigned(bool allow)
    {
        m_allowSetting = allow;
        m_allowInvalid = false;
    }
    // Why unsigned packages are refused, for the refusal message; empty when allowed.
    QString unsignedRefusal() const;
    // What was wrong in the configuration or the folders, one line each.
    QStringList problems() const { return m_problems; }
    // The problems with keys alone (entries, key files, folders), for a refusal that a
    // key which could not be read may explain.
    QStringList keyProblems() const { return m_keyProblems; }

    // The trusted key equal to publicKey, or nullptr.
    const Key *find(const QByteArray &publicKey) const;
    // How the window and the command line name a signer: the key's name, or its
    // fingerprint when it has none. Control, format and separator characters of a name
    // from elsewhere are shown as U+FFFD, never passed on.
    static QString signerName(const Key &key);

private:
    void readFolder(const QString &folder);

    QList<Key> m_keys;
    // The allowUnsigned line: absent, or its boolean.
    std::optional<bool> m_allowSetting;
    // The allowUnsigned line holds no boolean: m_allowValue, as written.
    bool m_allowInvalid = false;
    QString m_allowValue;
    // An entry, a key file or a refused folder says that keys were meant to be trusted.
    bool m_trustConfigured = false;
    QStringList m_problems;
    QStringList m_keyProblems;
};
