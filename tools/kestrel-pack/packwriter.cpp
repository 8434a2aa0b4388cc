/*
 * Writes a kestrel-pack package either as files in a folder or as one zip archive, and vets the
 * raw images beforehand. refusalOfImages() is meant to run first and writes nothing; write() then
 * creates the output folder and picks writeFolder() or writeZip(). Both encrypt each raw image
 * with the package key, record the SHA-256 and size of the encrypted bytes, pass those to
 * configXml(), and add a signature of the resulting Config.xml when a secret key was given. A
 * signing key that yields no signature stops the run before Config.xml is written.
 */
#include "packwriter.h"

#include "filecipher/cryptrc2.h"
#include "package/packageentry.h"
#include "package/packagereader.h"
#include "package/packagesignature.h"
#include "package/packageverifier.h"
#include "systemcontrol/shared/commontype.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <archive.h>
#include <archive_entry.h>

#include <ctime>

namespace {

// Owns one libarchive zip writer.
class ZipWriter
{
public:
    // The archive file is opened here; a failed open leaves m_ok false, and every later add or
    // close then returns false.
    explicit ZipWriter(const QString &path) : m_archive(archive_write_new())
    {
        archive_write_set_format_zip(m_archive);
        m_ok = archive_write_open_filename(m_archive, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    }
    ~ZipWriter() { archive_write_free(m_archive); }
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    bool ok() const { return m_ok; }
    // libarchive's last error message, used to explain a failed write.
    QString error() const { return QString::fromLocal8Bit(archive_error_string(m_archive)); }

    // The trailing '/' marks the entry as a folder; folders carry no data.
    bool addFolder(const QString &name) { return add(name + QLatin1Char('/'), AE_IFDIR | 0755, nullptr); }
    bool addFile(const QString &name, const QByteArray &content)
    {
        return add(name, AE_IFREG | 0644, &content);
    }
    bool close()
    {
        // Close runs only while every earlier step succeeded, so the flag reports whether the
        // whole archive was finished.
        m_ok = m_ok && archive_write_close(m_archive) == ARCHIVE_OK;
        return m_ok;
    }

private:
    // Writes one entry header and then its data. The first failure sticks in m_ok, so later adds
    // do nothing and close() reports it; each entry gets the current time as its modification
    // time.
    bool add(const QString &name, int mode, const QByteArray *content)
    {
        if (!m_ok)
            return false;
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, name.toUtf8().constData());
        archive_entry_set_mode(entry, mode);
        archive_entry_set_size(entry, content ? content->size() : 0);
        archive_entry_set_mtime(entry, time(nullptr), 0);
        m_ok = archive_write_header(m_archive, entry) == ARCHIVE_OK;
        // Folders and empty contents get a header only; a short data write counts as failure.
        if (m_ok && content && !content->isEmpty())
            m_ok = archive_write_data(m_archive, content->constData(), size_t(content->size())) ==
                   content->size();
        archive_entry_free(entry);
        return m_ok;
    }

    archive *m_archive;
    bool m_ok = false;
};

// The microcontroller's image: a header whose first four bytes give the program's
// length (little-endian), then the program, which must fit the flash with the header.
constexpr qint64 McuHeaderBytes = 256;
// With the 256-byte header this leaves at most 0x7FF00 bytes for the program, the bound the usage
// text gives.
constexpr quint64 McuFlashBytes = 0x80000;

// QSaveFile replaces path only on commit, so a failed write leaves any earlier file at path as it
// was.
bool saveFile(const QString &path, const QByteArray &content, QString &error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

PackWriter::PackWriter(const PackOptions &options, const QByteArray &key, const QByteArray &signingKey)
    : m_options(options), m_key(key), m_signingKey(signingKey)
{
}

// The writer's copy of the secret key is overwritten when the writer is destroyed.
PackWriter::~PackWriter()
{
    m_signingKey.fill('\0');
}

// With a key set, an empty result means the key could not sign; both write functions treat that as
// an error.
QByteArray PackWriter::signatureOf(const QByteArray &description) const
{
    return m_signingKey.isEmpty() ? QByteArray() : PackageSignature::sign(description, m_signingKey);
}

// Emits one FileInfo per image in options order, holding FileName and the module code, then Sha256
// and Size when known and Version when given. EndSendCmd carries the overall version, and ModuleID
// follows only when set. The callers pass hashes and sizes of the encrypted bytes, so they
// describe what the package holds.
QByteArray PackWriter::configXml(const PackOptions &options, const QMap<QString, QString> &sha256,
                                 const QMap<QString, qint64> &sizes)
{
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("UpgradeConfig"));
    for (const PackImage &image : options.images) {
        w.writeStartElement(QStringLiteral("FileInfo"));
        w.writeTextElement(QStringLiteral("FileName"), image.fileName);
        w.writeStartElement(QStringLiteral("CommandConfig"));
        w.writeTextElement(QStringLiteral("Data"), image.moduleCode);
        w.writeEndElement();
        // After the elements older readers look at; they pass over it.
        if (sha256.contains(image.fileName))
            w.writeTextElement(QStringLiteral("Sha256"), sha256.value(image.fileName));
        if (sizes.contains(image.fileName))
            w.writeTextElement(QStringLiteral("Size"), QString::number(sizes.value(image.fileName)));
        if (!image.version.isEmpty())
            w.writeTextElement(QStringLiteral("Version"), image.version);
        w.writeEndElement();
    }
    w.writeStartElement(QStringLiteral("EndSendCmd"));
    w.writeStartElement(QStringLiteral("CommandConfig"));
    w.writeTextElement(QStringLiteral("CmdName"), QStringLiteral("OverallVersionAndRemark"));
    w.writeTextElement(QStringLiteral("Data"), options.version);
    w.writeEndElement();
    w.writeEndElement();
    if (!options.moduleId.isEmpty())
        w.writeTextElement(QStringLiteral("ModuleID"), options.moduleId);
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

// Returns the first reason an image cannot be packaged, or else what PackageReader::refusalOfParts
// says about the set of names. Each readable image must be non-empty; an MCU image, recognized by
// its file name, must be longer than its header and announce 1 to 0x7FF00 program bytes. Example:
// header bytes 00 10 00 00, read little-endian, give 0x1000, which fits.
QString PackWriter::refusalOfImages(const PackOptions &options)
{
    QList<QString> names;
    for (const PackImage &image : options.images) {
        names.append(image.fileName);
        QFile raw(image.rawPath);
        if (!raw.open(QIODevice::ReadOnly))
            continue; // writing says so
        const qint64 size = raw.size();
        if (size == 0)
            return QStringLiteral("the image %1 (%2) is empty").arg(image.fileName, image.rawPath);
        if (PackageEntry::partTypeOfFileName(image.fileName) != CommonType::MCU)
            continue;
        if (size <= McuHeaderBytes)
            return QStringLiteral("the MCU image %1 (%2) is %3 bytes, no more than its %4-byte header: it "
                                  "holds no program")
                .arg(image.fileName, image.rawPath)
                .arg(size)
                .arg(McuHeaderBytes);
        // size > 256 guarantees the four length bytes exist.
        const QByteArray header = raw.read(4);
        quint32 length = 0;
        for (int i = 0; i < 4; ++i)
            length |= quint32(uchar(header.at(i))) << (8 * i);
        // The sum is taken in 64 bits, so a length near 0xFFFFFFFF cannot wrap below the flash
        // bound.
        if (length == 0 || quint64(length) + McuHeaderBytes > McuFlashBytes)
            return QStringLiteral("the header of the MCU image %1 (%2) gives a program of %3 bytes, which "
                                  "does not fit the flash (1 to %4 bytes)")
                .arg(image.fileName, image.rawPath)
                .arg(length)
                .arg(McuFlashBytes - McuHeaderBytes);
    }
    // The names of all images, unreadable ones included, go to the part check, which judges the
    // set as a whole.
    return PackageReader::refusalOfParts(names);
}

bool PackWriter::write(QStringList &written, QString &error) const
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(m_options.outDir)) {
        error = QStringLiteral("cannot create %1").arg(m_options.outDir);
        return false;
    }
    return m_options.zipName.isEmpty() ? writeFolder(written, error) : writeZip(written, error);
}

bool PackWriter::writeFolder(QStringList &written, QString &error) const
{
    const QDir out(m_options.outDir);
    QMap<QString, QString> sha256;
    QMap<QString, qint64> sizes;
    for (const PackImage &image : m_options.images) {
        const QString target = out.filePath(image.fileName);
        // Each encrypted image replaces any file of that name in the output folder; its hash and
        // size are then taken from the file just written.
        if (!CryptRc2::ReadFileToEncryptOrDecrypt(image.rawPath, target, CryptRc2::CRYPT_ENCRYPT, m_key)) {
            error = QStringLiteral("cannot encrypt %1 into %2").arg(image.rawPath, target);
            return false;
        }
        sha256.insert(image.fileName, PackageVerifier::fileSha256(target));
        sizes.insert(image.fileName, QFileInfo(target).size());
        written.append(target);
    }
    const QString config = out.filePath(QStringLiteral("Config.xml"));
    const QByteArray description = configXml(m_options, sha256, sizes);
    const QString signaturePath = out.filePath(PackageSignature::fileName());
    const QByteArray signature = signatureOf(description);
    // Nothing has been written for Config.xml yet, but the encrypted images from the loop above
    // stay in the folder.
    if (!m_signingKey.isEmpty() && signature.isEmpty()) {
        error = QStringLiteral("the signing key is not usable");
        return false;
    }
    // A signature left from an earlier run would not match the new description.
    if (signature.isEmpty() && QFile::exists(signaturePath) && !QFile::remove(signaturePath)) {
        error = QStringLiteral("cannot remove the old %1").arg(signaturePath);
        return false;
    }
    if (!saveFile(config, description, error))
        return false;
    written.append(config);
    if (!signature.isEmpty()) {
        if (!saveFile(signaturePath, signature, error))
            return false;
        written.append(signaturePath);
    }
    return true;
}

bool PackWriter::writeZip(QStringList &written, QString &error) const
{
    const QDir out(m_options.outDir);
    const QString target = out.filePath(m_options.zipName + QStringLiteral(".zip"));
    // The archive is built under a .part name, so an existing archive is replaced only by a
    // complete one.
    const QString partial = target + QStringLiteral(".part");
    const QString data = m_options.zipName + QStringLiteral("/DATA_M620");
    bool ok = true;
    QMap<QString, QString> sha256;
    QMap<QString, qint64> sizes;
    {
        ZipWriter zip(partial);
        // Layout: the NAME/ and NAME/DATA_M620/ folders, then each encrypted image, Config.xml and
        // its signature inside DATA_M620.
        ok = zip.addFolder(m_options.zipName) && zip.addFolder(data);
        for (int i = 0; ok && i < m_options.images.size(); ++i) {
            const PackImage &image = m_options.images.at(i);
            QByteArray sealed;
            // Images are encrypted into memory; the hash and size come from those bytes, since
            // they are what the zip stores.
            if (!CryptRc2::ReadFileToEncryptOrDecrypt(image.rawPath, sealed, CryptRc2::CRYPT_ENCRYPT,
                                                      m_key)) {
                error = QStringLiteral("cannot encrypt %1").arg(image.rawPath);
                QFile::remove(partial);
                return false;
            }
            sha256.insert(
                image.fileName,
                QString::fromLatin1(QCryptographicHash::hash(sealed, QCryptographicHash::Sha256).toHex()));
            sizes.insert(image.fileName, sealed.size());
            ok = zip.addFile(data + QLatin1Char('/') + image.fileName, sealed);
        }
        const QByteArray description = configXml(m_options, sha256, sizes);
        const QByteArray signature = signatureOf(description);
        if (!m_signingKey.isEmpty() && signature.isEmpty()) {
            error = QStringLiteral("the signing key is not usable");
            QFile::remove(partial);
            return false;
        }
        // Once ok turns false, the && chain skips the remaining steps, and the message then comes
        // from libarchive's last error.
        ok = ok && zip.addFile(data + QStringLiteral("/Config.xml"), description);
        if (!signature.isEmpty())
            ok = ok && zip.addFile(data + QLatin1Char('/') + PackageSignature::fileName(), signature);
        ok = ok && zip.close();
        if (!ok)
            error = QStringLiteral("cannot write %1: %2").arg(partial, zip.error());
    }
    // The old archive is removed first because QFile::rename does not overwrite an existing file.
    if (ok && QFile::exists(target) && !QFile::remove(target)) {
        error = QStringLiteral("cannot replace %1").arg(target);
        ok = false;
    }
    if (ok && !QFile::rename(partial, target)) {
        error = QStringLiteral("cannot rename %1 to %2").arg(partial, target);
        ok = false;
    }
    // On any failure the partial file is removed, so no .part file is left behind.
    if (!ok) {
        QFile::remove(partial);
        return false;
    }
    written.append(target);
    return true;
}
