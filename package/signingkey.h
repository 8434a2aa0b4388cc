#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The key files of a package signer, as kestrel-pack writes and reads them:
// PREFIX.key holds the secret key (owner-only file, one line
// "kestrel-ed25519-secret-key <base64>"), PREFIX.pub the public key as the entry for
// "Package/trustedKeys" ("name:base64key", or the bare key without a name). The secret
// key is never logged or printed.
class SigningKey
{
public:
    // Writes a new key pair; refuses to replace existing files. *publicEntry receives the
    // line of PREFIX.pub and *written the paths written. False with *error.
    static bool generate(const QString &prefix, const QString &name, QString *publicEntry,
                         QStringList *written, QString *error);

    // The 64-byte secret key of a PREFIX.key file; empty with *error.
    static QByteArray readSecretKey(const QString &path, QString *error);

    static QString secretKeySuffix() { return QStringLiteral(".key"); }
    static QString publicKeySuffix() { return QStringLiteral(".pub"); }
};
