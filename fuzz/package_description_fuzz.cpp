// The package description reader on any bytes as "Config.xml". Every image name it
// hands out is a plain file name of the package folder; a refused package hands out no
// image at all; reading writes nothing beside the description.
#include "fuzz/support/fuzzsupport.h"

#include "package/packagereader.h"

#include <QDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256 * 1024)
        return -1;
    const QString folder = QDir(FuzzSupport::scratchFolder()).filePath(QStringLiteral("package"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(PackageReader::descriptionFileName());
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }

    PackageDescription description;
    description.packageVersion = QStringLiteral("before");
    const QMap<QString, QString> files = PackageReader::readPackageDescription(path, description);
    FUZZ_CHECK(description.files == files);
    FUZZ_CHECK(description.descriptionPath == path);
    if (!description.refusal.isEmpty())
        FUZZ_CHECK(files.isEmpty());
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        FUZZ_CHECK(!it.key().isEmpty());
        FUZZ_CHECK(PackageReader::refusalOfFileName(it.key()).isEmpty());
        // The image lies in the package folder itself, whatever the name says.
        FUZZ_CHECK(QFileInfo(QDir(folder).filePath(it.key())).absolutePath() ==
                   QFileInfo(folder).absoluteFilePath());
        FUZZ_CHECK(!it.value().contains(QLatin1Char('-')));
    }
    // A version belongs to a listed image and names something.
    for (auto it = description.versions.cbegin(); it != description.versions.cend(); ++it) {
        FUZZ_CHECK(files.contains(it.key()));
        FUZZ_CHECK(!it.value().isEmpty() && it.value() == it.value().trimmed());
    }
    FUZZ_CHECK(FuzzSupport::entriesOf(folder) == QStringList{PackageReader::descriptionFileName()});
    return 0;
}
