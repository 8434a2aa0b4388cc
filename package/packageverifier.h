#pragma once

#include "package/packagetrust.h"

#include <QByteArray>
#include <QMap>
#include <QString>

// Decides whether a package may be used, before anything of it goes to a chassis: the
// signature of "Config.xml" (PackageSignature) against the trusted keys, and each
// image's SHA-256 as "Config.xml" lists it against the image file. Runs on the caller's
// thread (it reads every image once); no state of its own.
class PackageVerifier
{
public:
    struct Verdict
    {
        bool accepted = false;
        bool isSigned = false;
        // The trusted signer's name (PackageTrust::signerName); empty when unsigned.
        QString signer;
        // Why the package is refused; empty when accepted.
        QString refusal;
    };

    // An image larger than this is refused unread when its package states no size.
    static constexpr qint64 MaxImageBytes = qint64(64) * 1024 * 1024;

    // description: the bytes of "Config.xml" as read; folder: where it and the images
    // lie; images: the file names the package offers; hashes: file name -> the SHA-256
    // text "Config.xml" gives for it (missing for none); sizes: file name -> the size it
    // states. Every image that is there must be a regular file reached without a link,
    // of the stated size (at most MaxImageBytes when none is stated): a link, a FIFO or a
    // device is refused at once, unread. A signed package must name the hash of every
    // image it offers; an unsigned one is checked where it names one.
    static Verdict verify(const QByteArray &description, const QString &folder, const QList<QString> &images,
                          const QMap<QString, QString> &hashes, const PackageTrust &trust,
                          const QMap<QString, qint64> &sizes = {});

    // SHA-256 of the regular file at path in lower-case hex, reading at most maxBytes;
    // empty when it cannot be read, is a link or no regular file, or is larger.
    static QString fileSha256(const QString &path, qint64 maxBytes = MaxImageBytes);
};
