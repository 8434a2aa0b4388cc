// A whole package the way the program takes it in: "Config.xml", "Config.xml.sig" and the
// sealed images, in a folder or in a "*M620*.zip" that the package locator unpacks, read
// under trust settings of the program configuration that the input chooses (which of
// three keys are trusted, how "allowUnsigned" is spelled). The harness signs Config.xml
// with one of its own keys, or keeps the input's signature file, then may change
// Config.xml, the signature or an image after signing.
//
// The package is accepted only when a trusted key signed exactly the bytes on disk and
// every image it offers has a SHA-256 that the signed bytes name, or when it is unsigned
// and unsigned packages are allowed. A setting that does not say "true" never allows
// unsigned packages, nor does a missing one once a key is trusted. An image that changes
// after the package was accepted is refused when it is decrypted for the upgrade; one
// that did not change decrypts to what was sealed.
//
// Input: 4 bytes of choices, then parts split by kPart: Config.xml, the signature file
// as given, and the images, each "FILE NAME\n" followed by the sealed bytes.
#include "fuzz/support/fuzzsupport.h"

#include "filecipher/cryptrc2.h"
#include "package/imagedecryptor.h"
#include "package/packagedescription.h"
#include "package/packageentry.h"
#include "package/packagelocator.h"
#include "package/packagereader.h"
#include "package/packagesignature.h"
#include "package/packagetrust.h"
#include "package/signingkey.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const QByteArray kPart = QByteArrayLiteral("\n==KPART==\n");
// The image key Config/Config.ini ships with, so that images packed by kestrel-pack decrypt.
const QByteArray kImageKeyHex = QByteArrayLiteral("85a962e9c61db4fce841eb7915cb7684ae7b28489c3f236a7b346c1e1365cc43");
const QString kArchiveName = QStringLiteral("SIGNED_M620");
constexpr int kKeys = 3;

struct KeyPair
{
    QByteArray publicKey;
    QByteArray secretKey;
    QString name;    // empty: listed as a bare key
    QString keyFile; // the secret key as kestrel-pack keeps it (PREFIX.key)
};

// Made once at start-up from fixed seeds, so every run and every replay has the same keys.
KeyPair g_keys[kKeys];

// How the input may spell "allowUnsigned"; nullptr leaves the line out.
const char *const kAllowSpellings[] = {nullptr, "true", "false", "yes", "no",   "on", "off",     "1",
                                       "0",     "TRUE", "No",    "OFF", "n",    "",   "disabled", "Yes",
                                       "oN",    "maybe", "2",    "y",   "truee", "-1", " ",        "FALSE"};
constexpr int kSpellingCount = int(sizeof kAllowSpellings / sizeof kAllowSpellings[0]);

bool saysTrue(const char *spelling)
{
    const QByteArray text = QByteArray(spelling).trimmed().toLower();
    return text == "true" || text == "yes" || text == "on" || text == "1";
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(bytes) == bytes.size());
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A name the harness can write as a file of the package folder, through Qt as the
// program reads it.
bool writableName(const QByteArray &name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0') &&
           name.size() < 200 && name != "Config.xml" && name != "Config.xml.sig" &&
           QFile::encodeName(QFile::decodeName(name)) == name;
}

struct Part
{
    QByteArray name;
    QByteArray bytes;
};

bool writeZip(const QString &path, const QList<Part> &files)
{
    archive *zip = archive_write_new();
    archive_write_set_format_zip(zip);
    bool ok = archive_write_open_filename(zip, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    const QByteArray data = kArchiveName.toUtf8() + "/DATA_M620/";
    for (const Part &file : files) {
        if (!ok)
            break;
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, (data + file.name).constData());
        archive_entry_set_mode(entry, AE_IFREG | 0644);
        archive_entry_set_size(entry, file.bytes.size());
        archive_entry_set_mtime(entry, 1700000000, 0);
        ok = archive_write_header(zip, entry) == ARCHIVE_OK &&
             (file.bytes.isEmpty() ||
              archive_write_data(zip, file.bytes.constData(), size_t(file.bytes.size())) == file.bytes.size());
        archive_entry_free(entry);
    }
    ok = archive_write_close(zip) == ARCHIVE_OK && ok;
    archive_write_free(zip);
    return ok;
}

// The public key of a signature file that verifies over description, checked here with
// libsodium directly; empty when it does not.
QByteArray independentSigner(const QByteArray &sigFile, const QByteArray &description)
{
    const QList<QByteArray> fields = sigFile.simplified().split(' ');
    if (fields.size() != 3 || fields.at(0) != "ed25519")
        return QByteArray();
    const QByteArray publicKey = QByteArray::fromBase64(fields.at(1));
    const QByteArray signature = QByteArray::fromBase64(fields.at(2));
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
        return QByteArray();
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                    reinterpret_cast<const unsigned char *>(description.constData()),
                                    static_cast<unsigned long long>(description.size()),
                                    reinterpret_cast<const unsigned char *>(publicKey.constData())) != 0)
        return QByteArray();
    return publicKey;
}

void flip(QByteArray &bytes, quint8 position, quint8 value)
{
    if (!bytes.isEmpty())
        bytes[position % bytes.size()] = char(bytes.at(position % bytes.size()) ^ (value ? value : 1));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialise(argc, argv);
    if (sodium_init() < 0)
        std::abort();
    const char *names[kKeys] = {"Alpha", "Beta", nullptr};
    for (int i = 0; i < kKeys; ++i) {
        unsigned char seed[crypto_sign_SEEDBYTES];
        for (unsigned j = 0; j < sizeof seed; ++j)
            seed[j] = static_cast<unsigned char>(0x11 * (i + 1) + j);
        g_keys[i].publicKey.resize(crypto_sign_PUBLICKEYBYTES);
        g_keys[i].secretKey.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_seed_keypair(reinterpret_cast<unsigned char *>(g_keys[i].publicKey.data()),
                                 reinterpret_cast<unsigned char *>(g_keys[i].secretKey.data()), seed);
        g_keys[i].name = names[i] ? QString::fromLatin1(names[i]) : QString();
        g_keys[i].keyFile = FuzzSupport::writeScratchFile(
            QStringLiteral("signer-%1.key").arg(i), "kestrel-ed25519-secret-key " + g_keys[i].secretKey.toBase64() + "\n");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4 || size > 256 * 1024)
        return -1;
    static int round = 0;
    ++round;
    const quint8 flags = data[0];
    const bool zipped = flags & 0x01;
    const int signer = (flags >> 1) & 0x03; // 0..2: a key of the harness; 3: the signature as given
    const bool changeConfig = flags & 0x08;
    const bool changeSignature = flags & 0x10;
    const bool changeImage = flags & 0x20;
    const bool changeAfterAccepted = flags & 0x40;
    const bool dropSignature = flags & 0x80;
    const int trustMask = data[1] & 0x07;
    const char *allowSpelling = kAllowSpellings[(data[1] >> 3) % kSpellingCount];
    const quint8 position = data[2];
    const quint8 value = data[3];

    // The parts, split on the separator.
    QList<QByteArray> pieces;
    {
        const QByteArray rest(reinterpret_cast<const char *>(data + 4), int(size - 4));
        int from = 0;
        for (int at; (at = rest.indexOf(kPart, from)) >= 0; from = at + kPart.size())
            pieces.append(rest.mid(from, at - from));
        pieces.append(rest.mid(from));
    }
    QByteArray config = pieces.value(0);
    QByteArray signatureFile = pieces.value(1);
    QList<Part> images;
    for (int i = 2; i < pieces.size() && images.size() < 4; ++i) {
        const int newline = pieces.at(i).indexOf('\n');
        if (newline < 0)
            continue;
        Part image{pieces.at(i).left(newline), pieces.at(i).mid(newline + 1)};
        bool again = false;
        for (const Part &other : images)
            again = again || other.name == image.name;
        if (writableName(image.name) && !again)
            images.append(image);
    }

    // Signed here over exactly these bytes, then perhaps changed.
    const QByteArray signedConfig = config;
    if (signer < kKeys) {
        // Signed the way kestrel-pack signs: with the secret key read from its key file.
        QString keyError;
        const QByteArray secretKey = SigningKey::readSecretKey(g_keys[signer].keyFile, &keyError);
        FUZZ_CHECK(secretKey == g_keys[signer].secretKey);
        signatureFile = PackageSignature::sign(config, secretKey);
    }
    if (changeConfig)
        flip(config, position, value);
    if (changeSignature)
        flip(signatureFile, position, value);
    if (dropSignature)
        signatureFile.clear();
    if (changeImage && !images.isEmpty())
        flip(images[position % images.size()].bytes, position, value);

    // The program configuration of this input, at a path of its own: QSettings would read a
    // rewritten file of the same size and time stamp from its cache.
    const QDir scratch(FuzzSupport::scratchFolder());
    const QString iniPath = scratch.filePath(QStringLiteral("program-%1.ini").arg(round));
    {
        QByteArray ini = "[Package]\nkey=" + kImageKeyHex + "\n";
        QStringList trusted;
        for (int i = 0; i < kKeys; ++i) {
            if (trustMask & (1 << i))
                trusted << PackageTrust::keyText(g_keys[i].name, g_keys[i].publicKey);
        }
        if (!trusted.isEmpty())
            ini += "trustedKeys=" + trusted.join(QStringLiteral(", ")).toUtf8() + "\n";
        if (allowSpelling)
            ini += QByteArray("allowUnsigned=") + allowSpelling + "\n";
        writeFile(iniPath, ini);
    }
    qputenv("KESTREL_CONFIG", QFile::encodeName(iniPath));

    const QString folder = scratch.filePath(QStringLiteral("package"));
    QDir(folder).removeRecursively();
    FUZZ_CHECK(QDir().mkpath(folder));
    QList<Part> files{{"Config.xml", config}};
    if (!signatureFile.isEmpty())
        files.append({"Config.xml.sig", signatureFile});
    files.append(images);
    if (zipped) {
        FUZZ_CHECK(writeZip(QDir(folder).filePath(kArchiveName + QStringLiteral(".zip")), files));
    } else {
        for (const Part &file : files)
            writeFile(QDir(folder).filePath(QFile::decodeName(file.name)), file.bytes);
    }

    // The program's own way in: the locator, then the reader under the program configuration.
    const PackageLocator::Location location = PackageLocator::locate(folder);
    if (zipped) {
        FUZZ_CHECK(location.archiveFound);
        FUZZ_CHECK(location.unpacked == location.unpackError.isEmpty());
    } else {
        FUZZ_CHECK(!location.archiveFound);
        FUZZ_CHECK(location.descriptionPath == QDir::toNativeSeparators(folder + QStringLiteral("/Config.xml")));
    }
    PackageDescription description;
    const QMap<QString, QString> offered =
        PackageReader::readPackageDescription(location.descriptionPath, description);
    const PackageTrust trust = PackageTrust::fromProgramConfig();

    // The setting fails closed, whatever decides it.
    if (trust.allowUnsigned()) {
        FUZZ_CHECK(!allowSpelling || saysTrue(allowSpelling));
        FUZZ_CHECK(allowSpelling || trustMask == 0);
    }

    const bool accepted = description.refusal.isEmpty() && QFileInfo::exists(location.descriptionPath);
    if (!accepted) {
        FUZZ_CHECK(offered.isEmpty());
    } else {
        const QDir packageDir(QFileInfo(location.descriptionPath).absolutePath());
        const QByteArray onDisk = contentsOf(location.descriptionPath);
        const QString sigPath = packageDir.filePath(PackageSignature::fileName());
        if (description.isSigned) {
            const QByteArray signerKey = independentSigner(contentsOf(sigPath), onDisk);
            FUZZ_CHECK(!signerKey.isEmpty());
            int signedBy = -1;
            for (int i = 0; i < kKeys; ++i) {
                if ((trustMask & (1 << i)) && g_keys[i].publicKey == signerKey)
                    signedBy = i;
            }
            FUZZ_CHECK(signedBy >= 0);
            FUZZ_CHECK(description.signer == (g_keys[signedBy].name.isEmpty()
                                                  ? PackageSignature::fingerprint(signerKey)
                                                  : g_keys[signedBy].name));
            if (signer < kKeys && !changeSignature)
                FUZZ_CHECK(onDisk == signedConfig);
            // Every image offered is one whose SHA-256 the signed bytes name.
            const QByteArray lowered = onDisk.toLower();
            for (auto it = offered.cbegin(); it != offered.cend(); ++it) {
                const QByteArray sealed = contentsOf(packageDir.filePath(it.key()));
                FUZZ_CHECK(QFileInfo(packageDir.filePath(it.key())).isFile());
                FUZZ_CHECK(lowered.contains(sha256Hex(sealed)));
                FUZZ_CHECK(description.hashes.value(it.key()).trimmed().toLower().toLatin1() == sha256Hex(sealed));
            }
        } else {
            FUZZ_CHECK(trust.allowUnsigned());
            FUZZ_CHECK(!QFileInfo::exists(sigPath) && !QFileInfo(sigPath).isSymLink());
            FUZZ_CHECK(description.signer.isEmpty());
            for (auto it = offered.cbegin(); it != offered.cend(); ++it) {
                if (!description.hashes.value(it.key()).trimmed().isEmpty() &&
                    QFileInfo::exists(packageDir.filePath(it.key())))
                    FUZZ_CHECK(description.hashes.value(it.key()).trimmed().toLower().toLatin1() ==
                               sha256Hex(contentsOf(packageDir.filePath(it.key()))));
            }
        }

        // The upgrade reads each image again; one changed since the check is refused.
        const QList<PackageEntry> entries = PackageEntry::fromDescription(
            offered, description.descriptionFolder, description.hashes, description.versions);
        for (int i = 0; i < entries.size(); ++i) {
            const PackageEntry &entry = entries.at(i);
            if (description.isSigned)
                FUZZ_CHECK(!entry.sha256.isEmpty());
            const QByteArray before = contentsOf(entry.filePath);
            const bool changedNow = changeAfterAccepted && i == position % entries.size() && !before.isEmpty();
            if (changedNow) {
                QByteArray after = before;
                flip(after, value, position);
                writeFile(entry.filePath, after);
            }
            bool ok = false;
            bool changed = false;
            const QByteArray plain = ImageDecryptor::decryptCheckedImage(entry.filePath, entry.sha256, &ok, &changed);
            if (changedNow && !entry.sha256.isEmpty()) {
                FUZZ_CHECK(changed && !ok && plain.isEmpty());
            } else if (!changedNow && QFileInfo::exists(entry.filePath)) {
                FUZZ_CHECK(!changed);
                if (ok) {
                    QByteArray expected;
                    FUZZ_CHECK(CryptRc2::decrypt(before, CryptRc2::keyFromHex(QString::fromLatin1(kImageKeyHex)),
                                                 expected));
                    FUZZ_CHECK(plain == expected);
                }
            }
        }
    }

    QDir(folder).removeRecursively();
    QFile::remove(iniPath);
    return 0;
}
