#pragma once

#include <QByteArray>
#include <QString>

// Decrypts a firmware image just before it is written. The plaintext exists only in
// memory: nothing decrypted is ever written to disk. May run on any thread (the upgrade
// worker calls it).
class ImageDecryptor
{
public:
    // The raw image of the encrypted file at path, using the key of the program
    // configuration. An empty path or one not ending in ".dat" gives an empty result with
    // nothing logged; a failed decryption logs "Decrypt file failed." and gives an empty
    // result. *ok (when given) tells a failure from an image that is really empty.
    static QByteArray decryptImage(const QString &path, bool *ok = nullptr);
    // The same with the key given (32 bytes).
    static QByteArray decryptImage(const QString &path, const QByteArray &key, bool *ok = nullptr);
    // The same, reading the file once and, when expectedSha256 is not empty, refusing it
    // (empty result, *changed true) unless the bytes read have that SHA-256: the file the
    // package check accepted is the file that is decrypted, however long ago it was checked.
    // Only a regular file reached without a link is read, at most
    // PackageVerifier::MaxImageBytes of it.
    static QByteArray decryptCheckedImage(const QString &path, const QString &expectedSha256, bool *ok,
                                          bool *changed);
};
