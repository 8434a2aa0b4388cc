// The package archive extractor on any bytes (zip and 7z seeds, and whatever the fuzzer
// makes of them). A refused archive leaves the destination folder as empty as it was;
// an accepted one leaves only its entries: no private unpack folder, no link, nothing
// outside the destination, no more bytes than the cap.
#include "fuzz/support/fuzzsupport.h"

#include "package/archiveextractor.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <cstddef>
#include <cstdint>

namespace {

constexpr qint64 kCap = 4 * 1024 * 1024;

void checkAcceptedTree(const QString &dest)
{
    const QString root = QFileInfo(dest).canonicalFilePath() + QLatin1Char('/');
    qint64 total = 0;
    QDirIterator it(dest, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        FUZZ_CHECK(!info.isSymLink());
        FUZZ_CHECK(info.isDir() || info.isFile());
        FUZZ_CHECK(info.canonicalFilePath().startsWith(root));
        FUZZ_CHECK(!info.fileName().startsWith(QLatin1String(".kestrel-unpack-")));
        if (info.isFile())
            total += info.size();
    }
    FUZZ_CHECK(total <= kCap);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256 * 1024)
        return -1;
    const QString archive = FuzzSupport::writeScratchFile(
        QStringLiteral("M620_package.zip"), QByteArray(reinterpret_cast<const char *>(data), int(size)));
    QDir scratch(FuzzSupport::scratchFolder());
    const QString dest = scratch.filePath(QStringLiteral("dest"));
    QDir(dest).removeRecursively();
    FUZZ_CHECK(QDir().mkpath(dest));

    // Both ways of writing, chosen by the input so that a crash replays the same way.
    const auto workDir = size % 2 ? ArchiveExtractor::WorkDir::Absolute : ArchiveExtractor::WorkDir::Private;
    QString refusal;
    const bool accepted = ArchiveExtractor::extract(archive, dest, kCap, workDir, &refusal);
    if (accepted) {
        checkAcceptedTree(dest);
    } else {
        FUZZ_CHECK(!refusal.isEmpty());
        FUZZ_CHECK(FuzzSupport::entriesOf(dest).isEmpty());
    }
    // Nothing lands beside the destination either.
    FUZZ_CHECK(FuzzSupport::entriesOf(scratch.path()).size() == 2);
    QDir(dest).removeRecursively();
    return 0;
}
