// The window's looks that a test can measure: the 80-pixel buttons keep their labels off
// their rounded borders in both languages.
#include "widgets/mainwindowfixture.h"

#include "widgets/applicationlook.h"
#include "widgets/packagefolderdialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QTimer>
#include <QToolTip>

#include <QStyle>
#include <QStyleOptionButton>

#if defined(KESTREL_HAS_SIM)

namespace {

using WindowTesting::MainWindowTest;

TEST_F(MainWindowTest, ButtonLabelsKeepClearOfTheirRoundedBorders)
{
    ApplicationLook::apply(); // the program's font, as main() sets it
    startWindow();
    LanguageTable chinese;
    ASSERT_TRUE(chinese.loadFile(QDir(TestPaths::binDir()).filePath("LanguageCN_COMMON.xml")));
    const struct
    {
        const char *button;
        QString chineseText;
    } buttons[] = {{"selectFileButton", chinese.zhSelectFile},
                   {"startRenewButton", chinese.zhStartRenew},
                   {"checkVersionButton", chinese.zhCheckVersion},
                   {"reconnectButton", chinese.zhReconnect},
                   {"applyButton", chinese.zhApply}};
    for (const auto &b : buttons) {
        auto *button = child<QPushButton>(b.button);
        ASSERT_NE(button, nullptr) << b.button;
        ASSERT_EQ(button->width(), 80) << b.button;
        // The Chinese label is checked on the same button: the style and font are the same.
        for (const QString &text : {button->text(), b.chineseText}) {
            ASSERT_FALSE(text.isEmpty()) << b.button;
            button->setText(text);
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = text;
            const QRect contents =
                button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const int textWidth = button->fontMetrics().horizontalAdvance(text);
            // The rounded ends (radius 12) need room: at least 8 pixels each side.
            EXPECT_GE(contents.left(), 8) << b.button << " " << text.toStdString();
            EXPECT_LE(contents.right(), button->width() - 1 - 8) << b.button << " " << text.toStdString();
            EXPECT_LE(textWidth, contents.width())
                << b.button << " " << text.toStdString() << ": " << textWidth << " > " << contents.width();
        }
    }
}

// The select-file button opens the program's own folder dialog (the window's language and
// look, never the desktop's), and the folder chosen there becomes the package path.
TEST_F(MainWindowTest, SelectFileOpensTheProgramsFolderDialog)
{
    startWindow();
    child<QPushButton>("navFirmware")->click();
    const QString folder = QDir(m_dir.path()).filePath("chosen");
    ASSERT_TRUE(QDir().mkpath(folder));
    QString seen;
    QTimer::singleShot(300, [&] {
        auto *dialog = qobject_cast<PackageFolderDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            if (QWidget *other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        seen = dialog->windowTitle();
        dialog->selectFile(folder);
        auto *box = dialog->findChild<QDialogButtonBox *>("buttonBox");
        if (box && box->button(QDialogButtonBox::Open))
            box->button(QDialogButtonBox::Open)->click();
        else
            dialog->reject();
    });
    child<QPushButton>("selectFileButton")->click();
    EXPECT_EQ(seen, QStringLiteral("Select the upgrade package folder"));
    EXPECT_EQ(child<QLineEdit>("packagePathEdit")->text(), QDir::toNativeSeparators(folder));
}

// A tool tip of the window's own widgets (the status row's full text, say) is dark as well.
TEST_F(MainWindowTest, ToolTipsOfTheWindowAreDark)
{
    startWindow();
    auto *status = child<QLabel>("statusLabel");
    QToolTip::showText(status->mapToGlobal(QPoint(5, 5)), QStringLiteral("The manual is missing"), status);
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
    EXPECT_LT(qGray(image.pixel(3, image.height() / 2)), 90);
    QToolTip::hideText();
}

} // namespace

#endif
