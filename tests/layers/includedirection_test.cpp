// Every quoted include of the program's sources points to its own layer or to one the layer
// table lets it use; the table is the one docs/architecture.md ("Layers") shows.
#include "support/testpaths.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

#include <vector>

namespace {

struct Layer
{
    const char *name;
    // A folder ("systemcomm/", with every sub-folder not named by another layer) or, without
    // the slash, the start of a file name in the top folder ("outputsetwidget").
    QStringList places;
    QStringList mayUse;
};

// Top first. The longest matching place decides a file's layer, so systemcontrol/shared/ is
// its own layer below the link while platform/sim/ belongs to platform.
const std::vector<Layer> &layerTable()
{
    static const std::vector<Layer> table = {
        {"app", {"main.cpp", "outputsetwidget"},
         {"widgets", "shell", "systemcontrol", "package", "datamodel", "systemcomm", "shared", "platform", "common",
          "applog", "filecipher", "hostmetrics"}},
        {"widgets", {"widgets/"},
         {"app", "shell", "systemcontrol", "package", "datamodel", "systemcomm", "shared", "platform", "common",
          "applog", "filecipher", "hostmetrics"}},
        {"cli", {"cli/"},
         {"shell", "systemcontrol", "package", "datamodel", "systemcomm", "shared", "platform", "common", "applog",
          "filecipher", "hostmetrics"}},
        {"shell", {"shell/"},
         {"systemcontrol", "package", "datamodel", "systemcomm", "shared", "platform", "common", "applog",
          "filecipher", "hostmetrics"}},
        {"systemcontrol", {"systemcontrol/"},
         {"package", "datamodel", "systemcomm", "shared", "platform", "common", "applog", "filecipher",
          "hostmetrics"}},
        {"package", {"package/"},
         {"datamodel", "systemcomm", "shared", "platform", "common", "applog", "filecipher", "hostmetrics"}},
        {"datamodel", {"datamodel/"},
         {"systemcomm", "shared", "platform", "common", "applog", "filecipher", "hostmetrics"}},
        {"systemcomm", {"systemcomm/"}, {"shared", "platform", "common", "applog", "filecipher", "hostmetrics"}},
        {"shared", {"systemcontrol/shared/"}, {"platform", "common", "applog", "filecipher", "hostmetrics"}},
        {"platform", {"platform/"}, {"common", "applog", "filecipher", "hostmetrics"}},
        {"common", {"common/"}, {"applog", "filecipher", "hostmetrics"}},
        // The separate libraries at the bottom, beside common: they use nothing of the program.
        {"applog", {"applog/"}, {}},
        {"filecipher", {"filecipher/"}, {}},
        {"hostmetrics", {"hostmetrics/"}, {}},
    };
    return table;
}

// Arrows the table does not allow that are still in the tree, each with what removes it. An
// entry whose include is gone fails the scan, so the list only ever shrinks.
struct KnownException
{
    const char *file;
    const char *included;
    const char *removedBy;
};

const std::vector<KnownException> &knownExceptions()
{
    static const std::vector<KnownException> list = {};
    return list;
}

// The layer of a path relative to the source tree; nullptr for a file in no layer.
const Layer *layerOf(const QString &path)
{
    const Layer *best = nullptr;
    int bestLength = -1;
    for (const Layer &layer : layerTable()) {
        for (const QString &place : layer.places) {
            const bool folder = place.endsWith(QLatin1Char('/'));
            const bool match = folder ? path.startsWith(place)
                                      : !path.contains(QLatin1Char('/')) && path.startsWith(place);
            if (match && place.size() > bestLength) {
                best = &layer;
                bestLength = place.size();
            }
        }
    }
    return best;
}

// Empty when `file` may include `included` (both relative to the source tree); otherwise the
// complaint, naming the file and the line.
QString checkInclude(const QString &file, int line, const QString &included)
{
    const QString where = QStringLiteral("%1:%2").arg(file).arg(line);
    const Layer *from = layerOf(file);
    if (!from)
        return QStringLiteral("%1: %2 is in no layer").arg(where, file);
    const Layer *to = layerOf(included);
    if (!to)
        return QStringLiteral("%1 includes %2, which is in no layer").arg(where, included);
    if (from == to || from->mayUse.contains(QLatin1String(to->name)))
        return QString();
    return QStringLiteral("%1 includes %2 (%3 may not use %4)")
        .arg(where, included, QLatin1String(from->name), QLatin1String(to->name));
}

struct FabricatedCase
{
    const char *file;
    const char *included;
    const char *complaint; // "" when allowed
};

class IncludeChecker : public ::testing::TestWithParam<FabricatedCase>
{
};

TEST_P(IncludeChecker, JudgesOneLine)
{
    const FabricatedCase &c = GetParam();
    EXPECT_EQ(checkInclude(QLatin1String(c.file), 12, QLatin1String(c.included)).toStdString(),
              std::string(c.complaint));
}

INSTANTIATE_TEST_SUITE_P(
    Arrows, IncludeChecker,
    ::testing::Values(
        // Downward and within a layer.
        FabricatedCase{"systemcomm/foo.cpp", "platform/serialline.h", ""},
        FabricatedCase{"datamodel/a.cpp", "datamodel/b.h", ""},
        FabricatedCase{"main.cpp", "widgets/widget.h", ""},
        FabricatedCase{"widgets/widget.cpp", "outputsetwidget.h", ""},
        FabricatedCase{"outputsetwidgettasks.cpp", "outputsetwidget.h", ""},
        FabricatedCase{"cli/kestrelcli.cpp", "shell/logsetup.h", ""},
        FabricatedCase{"package/packagekey.cpp", "applog/applogmacros.h", ""},
        // Sub-folders: the shared records sit below the link, the simulator adapter is platform.
        FabricatedCase{"systemcomm/foo.cpp", "systemcontrol/shared/commontype.h", ""},
        FabricatedCase{"platform/sim/simadapter.h", "platform/adapter.h", ""},
        FabricatedCase{"platform/adapterfactory.cpp", "platform/sim/simadapter.h", ""},
        FabricatedCase{"systemcontrol/shared/commontype.h", "systemcontrol/resultmodel.h",
                       "systemcontrol/shared/commontype.h:12 includes systemcontrol/resultmodel.h "
                       "(shared may not use systemcontrol)"},
        // Upward.
        FabricatedCase{"systemcomm/foo.cpp", "systemcontrol/bar.h",
                       "systemcomm/foo.cpp:12 includes systemcontrol/bar.h (systemcomm may not use systemcontrol)"},
        FabricatedCase{"common/appfolders.cpp", "platform/processid.h",
                       "common/appfolders.cpp:12 includes platform/processid.h (common may not use platform)"},
        FabricatedCase{"datamodel/usersettings.cpp", "package/packagekey.h",
                       "datamodel/usersettings.cpp:12 includes package/packagekey.h (datamodel may not use package)"},
        FabricatedCase{"applog/spdlogbase.cpp", "common/appfolders.h",
                       "applog/spdlogbase.cpp:12 includes common/appfolders.h (applog may not use common)"},
        // Across the top: the shell and the command line stay out of the window.
        FabricatedCase{"shell/logsetup.cpp", "outputsetwidget.h",
                       "shell/logsetup.cpp:12 includes outputsetwidget.h (shell may not use app)"},
        FabricatedCase{"cli/kestrelcli.cpp", "widgets/msgbox.h",
                       "cli/kestrelcli.cpp:12 includes widgets/msgbox.h (cli may not use widgets)"},
        FabricatedCase{"shell/markerfile.cpp", "cli/clistop.h",
                       "shell/markerfile.cpp:12 includes cli/clistop.h (shell may not use cli)"},
        // Files outside every layer: a new top-folder file, or a header gone back to the top.
        FabricatedCase{"appfolders.cpp", "common/appfolders.h", "appfolders.cpp:12: appfolders.cpp is in no layer"},
        FabricatedCase{"systemcomm/devicelog.cpp", "appfolders.h",
                       "systemcomm/devicelog.cpp:12 includes appfolders.h, which is in no layer"}));

// The program's own sources: the top folder's files and every layer's folder.
QStringList productSources(const QString &root)
{
    QStringList files;
    const QStringList suffixes = {QStringLiteral("cpp"), QStringLiteral("h")};
    for (const QFileInfo &info : QDir(root).entryInfoList(QDir::Files)) {
        if (suffixes.contains(info.suffix()))
            files << info.fileName();
    }
    QSet<QString> folders;
    for (const Layer &layer : layerTable()) {
        for (const QString &place : layer.places) {
            if (place.endsWith(QLatin1Char('/')))
                folders.insert(place);
        }
    }
    for (const QString &folder : folders) {
        QDirIterator it(root + QLatin1Char('/') + folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (suffixes.contains(info.suffix()))
                files << QDir(root).relativeFilePath(info.filePath());
        }
    }
    files.removeDuplicates();
    files.sort();
    return files;
}

TEST(IncludeDirection, EveryIncludeOfTheProgramFollowsTheLayerTable)
{
    const QString root = TestPaths::sourceDir();
    const QStringList files = productSources(root);
    // Both ends of the tree are there: a scan of nothing would pass.
    ASSERT_TRUE(files.contains(QStringLiteral("main.cpp")));
    ASSERT_TRUE(files.contains(QStringLiteral("common/appfolders.h")));
    ASSERT_TRUE(files.contains(QStringLiteral("systemcontrol/shared/commontype.h")));

    const QRegularExpression includeLine(QStringLiteral(R"re(^\s*#\s*include\s+"([^"]+)")re"));
    QStringList complaints;
    QSet<int> exceptionsSeen;
    int includes = 0;
    for (const QString &file : files) {
        QFile source(root + QLatin1Char('/') + file);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << file.toStdString();
        const QString folder = QFileInfo(file).path();
        int line = 0;
        while (!source.atEnd()) {
            ++line;
            const QRegularExpressionMatch m = includeLine.match(QString::fromUtf8(source.readLine()));
            if (!m.hasMatch())
                continue;
            ++includes;
            QString included = m.captured(1);
            // A name found beside the including file is that file (the host metrics library
            // includes its own headers so); anything else is relative to the source tree.
            const QString beside = folder == QLatin1String(".") ? included : folder + QLatin1Char('/') + included;
            if (QFileInfo::exists(root + QLatin1Char('/') + beside))
                included = QDir::cleanPath(beside);
            else if (!QFileInfo::exists(root + QLatin1Char('/') + included))
                continue; // made by the build (moc output)
            const QString complaint = checkInclude(file, line, included);
            if (complaint.isEmpty())
                continue;
            bool excepted = false;
            for (size_t i = 0; i < knownExceptions().size(); ++i) {
                const KnownException &e = knownExceptions()[i];
                if (file == QLatin1String(e.file) && included == QLatin1String(e.included)) {
                    exceptionsSeen.insert(int(i));
                    excepted = true;
                }
            }
            if (!excepted)
                complaints << complaint;
        }
    }
    for (size_t i = 0; i < knownExceptions().size(); ++i) {
        const KnownException &e = knownExceptions()[i];
        if (!exceptionsSeen.contains(int(i)))
            complaints << QStringLiteral("%1 no longer includes %2: take it off the known exceptions")
                              .arg(QLatin1String(e.file), QLatin1String(e.included));
    }
    EXPECT_GT(includes, 500);
    EXPECT_TRUE(complaints.isEmpty()) << complaints.join(QLatin1Char('\n')).toStdString();
}

} // namespace
