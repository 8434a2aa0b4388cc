#pragma once

#include <QByteArray>
#include <QString>

// The Ed25519 signature of a package description. It lies beside "Config.xml" as the
// text file "Config.xml.sig", one line: "ed25519 <public key> <signature>", both in
// base64 (32 and 64 bytes). The signature covers the bytes of "Config.xml" exactly as
// stored; "Config.xml" names each image's SHA-256, so the signature covers the images
// too. The public key in the file only names the signer: a package is trusted through
// the configured keys (PackageTrust), never through the key it carries. Stateless; any
// thread.
class PackageSignature
{
public:
    static constexpr int PublicKeyBytes = 32;
    static constexpr int SecretKeyBytes = 64;
    static constexpr int SignatureBytes = 64;

    static QString fileName() { return QStringLiteral("Config.xml.sig"); }

    // The content of the signature file for description, signed with secretKey (64
    // bytes: seed and public key, as libsodium keeps them). Empty for a key of the wrong
    // size.
    static QByteArray sign(const QByteArray &description, const QByteArray &secretKey);

    // Decodes the canonical base64 of exactly size bytes: "=" padding as required, the
    // unused bits of the last character zero, no blanks or other characters. Anything else
    // is empty with *problem saying what is wrong (the words after the field's name).
    static QByteArray decodeBase64(const QByteArray &text, int size, QString *problem);

    // Reads a signature file; false with *error when it is not one.
    static bool parse(const QByteArray &file, QByteArray *publicKey, QByteArray *signature, QString *error);

    // True when signature is publicKey's signature of description.
    static bool verify(const QByteArray &description, const QByteArray &signature,
                       const QByteArray &publicKey);

    // A new key pair; false when the library could not be set up.
    static bool generateKeyPair(QByteArray *publicKey, QByteArray *secretKey);

    // Short text that names a public key: the first 8 bytes of its SHA-256 in hex,
    // grouped by two bytes ("3f2a:09c1:77d0:e415").
    static QString fingerprint(const QByteArray &publicKey);
};
