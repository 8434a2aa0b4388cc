// The firmware page's folder choice speaks the window's language and wears its dark look;
// tool tips shown without a widget are dark too.
#include "widgets/packagefolderdialog.h"

#include "common/languagetable.h"
#include "support/testpaths.h"
#include "widgets/applicationlook.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTranslator>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// The process-wide texts in one language for the length of a test.
class Texts
{
public:
    // Copies the current process-wide table into m_saved before loading, so the destructor can put
    // it back; if the file fails to load, m_loaded stays false and the table may be left as it
    // was.
    explicit Texts(const char *file) : m_saved(languageTable())
    {
        m_loaded = languageTable().loadFile(QDir(TestPaths::binDir()).filePath(QString::fromLatin1(file)));
    }
    // Restores the saved copy whether or not loading worked, so a later test never inherits this
    // test's language.
    ~Texts() { languageTable() = m_saved; }
    bool loaded() const { return m_loaded; }

private:
    LanguageTable m_saved;
    bool m_loaded = false;
};

// Returns a visible "<no name>" placeholder instead of dereferencing null, so a missing label
// shows up as a readable mismatch in EXPECT_EQ rather than a crash.
QString labelText(const QFileDialog &dialog, const char *name)
{
    const auto *label = dialog.findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

TEST(PackageFolderDialog, LabelsComeFromTheWindowsLanguage)
{
    const struct
    {
        const char *file;
        QString title, lookIn, folder, type, accept, reject;
    } cases[] = {
        {"LanguageEN_COMMON.xml", "Select the upgrade package folder",
         "Look in:", "Folder:", "Files of type:", "Choose", "Cancel"},
        {"LanguageCN_COMMON.xml", QStringLiteral("选择升级包文件夹"), QStringLiteral("查找范围："),
         QStringLiteral("文件夹："), QStringLiteral("文件类型："), QStringLiteral("选择"),
         QStringLiteral("取消")},
    };
    // Texts is built before the dialog, so the dialog is constructed under that language; it is
    // destroyed at the end of each iteration, restoring the previous table before the next case.
    for (const auto &c : cases) {
        Texts texts(c.file);
        ASSERT_TRUE(texts.loaded()) << c.file;
        PackageFolderDialog dialog(QDir::tempPath());
        // Only Qt's own widget-based dialog has the named child labels and button box that the
        // checks below look up with findChild.
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog)) << c.file;
        EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
        EXPECT_EQ(dialog.windowTitle(), c.title);
        EXPECT_EQ(labelText(dialog, "lookInLabel"), c.lookIn);
        EXPECT_EQ(labelText(dialog, "fileNameLabel"), c.folder);
        EXPECT_EQ(labelText(dialog, "fileTypeLabel"), c.type);
        auto *box = dialog.findChild<QDialogButtonBox *>("buttonBox");
        ASSERT_NE(box, nullptr);
        // The accept button is read through the Open role when the box has one; otherwise the
        // first button in the box is taken.
        EXPECT_EQ(box->button(QDialogButtonBox::Open) ? box->button(QDialogButtonBox::Open)->text()
                                                      : box->buttons().first()->text(),
                  c.accept);
        EXPECT_EQ(box->button(QDialogButtonBox::Cancel)->text(), c.reject);
    }
}

// The rest of Qt's dialog (columns, menus, tool tips) comes from Qt's own Chinese texts.
TEST(PackageFolderDialog, QtsOwnTextsAreChineseInTheChineseWindow)
{
    const QString qm =
        QDir(QLibraryInfo::location(QLibraryInfo::TranslationsPath)).filePath("qtbase_zh_CN.qm");
    if (!QFile::exists(qm))
        GTEST_SKIP() << qm.toStdString() << " is not installed (qttranslations5-l10n)";
    // English returns nullptr because it needs no translator; the Chinese translator is returned
    // to the caller, which removes and deletes it at the end of the test.
    EXPECT_EQ(ApplicationLook::loadQtTranslations(true), nullptr); // English needs nothing
    QTranslator *chinese = ApplicationLook::loadQtTranslations(false);
    ASSERT_NE(chinese, nullptr);
    Texts texts("LanguageCN_COMMON.xml");
    {
        PackageFolderDialog dialog(QDir::tempPath());
        auto *details = dialog.findChild<QTreeView *>("treeView");
        ASSERT_NE(details, nullptr);
        EXPECT_EQ(details->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("名称"));
        auto *back = dialog.findChild<QWidget *>("backButton");
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->toolTip(), QStringLiteral("后退"));
    }
    QApplication::removeTranslator(chinese);
    delete chinese;
}

// Sampled pixels of a widget's picture, how many are light (the system's white look).
int lightShare(const QImage &image)
{
    // Samples every second pixel in both directions and returns the light ones as a whole
    // percentage; for example, 100x40 pixels gives 1000 samples, and 30 with gray above 180 give
    // 3.
    int light = 0;
    int all = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            ++all;
            light += qGray(image.pixel(x, y)) > 180 ? 1 : 0;
        }
    }
    // An empty image gives 100, so the "less than" checks fail rather than passing on nothing.
    return all ? light * 100 / all : 100;
}

TEST(PackageFolderDialog, ListAndScrollBarAreDark)
{
    QTemporaryDir folder;
    // Sixty zero-padded folders, package-00 to package-59, are more than a 380-pixel-high list can
    // show, which forces the vertical scroll bar.
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("package-%1").arg(i, 2, 10, QLatin1Char('0'))));
    PackageFolderDialog dialog(folder.path());
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(600, 380);
    dialog.show();
    auto *list = dialog.findChild<QTreeView *>("treeView");
    ASSERT_NE(list, nullptr);
    // The folder is listed in the background; then the list needs its scroll bar.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) == 60; }, 5000));
    QScrollBar *bar = list->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 5000));
    EXPECT_LT(lightShare(bar->grab().toImage()), 5);
    EXPECT_LT(lightShare(list->viewport()->grab().toImage()), 25); // white names on a dark ground
    EXPECT_LT(lightShare(dialog.grab().toImage()), 25);
}

TEST(ApplicationLook, ToolTipsWithoutAWidgetAreDark)
{
    // The look is applied before the tip is shown; the tip is found among the top-level widgets by
    // its class name, because showText was given no widget.
    ApplicationLook::apply();
    QToolTip::showText(QPoint(100, 100), QStringLiteral("2026-12-14 10:00"));
    QWidget *tip = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->inherits("QTipLabel") && w->isVisible())
                    tip = w;
            return tip != nullptr;
        },
        3000));
    const QImage image = tip->grab().toImage();
    // The pixel two columns in from the left edge, at mid-height, is taken as background rather
    // than text; a gray value below 90 counts as dark.
    const QColor middle = image.pixelColor(2, image.height() / 2);
    EXPECT_LT(qGray(middle.rgb()), 90) << middle.name().toStdString();
    QToolTip::hideText();
}

} // namespace
