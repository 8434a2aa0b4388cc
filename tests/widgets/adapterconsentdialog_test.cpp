// The question before an adapter's EEPROM is programmed: its answers, and its text kept
// clear of the dialog's edges in both languages.
#include "widgets/adapterconsentdialog.h"

#include "common/languagetable.h"
#include "support/testpaths.h"
#include "widgets/applicationlook.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Columns of the dialog's picture that carry text (light pixels) within the label's rows.
struct Ink
{
    int left = -1;
    int right = -1;
    int pixels = 0;
};

Ink textInk(const QImage &image, const QRect &rows)
{
    Ink ink;
    for (int y = rows.top(); y <= rows.bottom(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 150)
                continue;
            ++ink.pixels;
            ink.left = ink.left < 0 ? x : qMin(ink.left, x);
            ink.right = qMax(ink.right, x);
        }
    }
    return ink;
}

TEST(AdapterConsentDialog, TextKeepsClearOfTheEdgesInBothLanguages)
{
    ApplicationLook::apply();
    for (const char *language : {"en", "cn"}) {
        LanguageTable texts;
        ASSERT_TRUE(
            texts.loadFile(QDir(TestPaths::binDir())
                               .filePath(LanguageTable::fileForLanguage(QString::fromLatin1(language)))));
        const QString text = texts.zhAdapterNotPreparedTip.arg("FT232R USB UART (A50285BI)", "/dev/ttyUSB0");
        AdapterConsentDialog dialog(text);
        dialog.show();
        QTest::qWait(20);
        QLabel *label = dialog.textLabel();
        ASSERT_TRUE(label->isVisible());
        // All of the wrapped text is shown.
        EXPECT_LE(label->heightForWidth(label->width()), label->height()) << language;

        const QImage image = dialog.grab().toImage();
        const QRect rows(label->mapTo(&dialog, QPoint(0, 0)), label->size());
        const Ink ink = textInk(image, rows);
        ASSERT_GT(ink.pixels, 200) << language << ": no text drawn";
        EXPECT_GE(ink.left, 16) << language;
        EXPECT_LE(ink.right, dialog.width() - 1 - 16) << language;
        // And off the title strip and the buttons' row.
        EXPECT_GE(rows.top(), dialog.findChild<QWidget *>("dialogTitle")->geometry().bottom()) << language;
    }
}

TEST(AdapterConsentDialog, OnlyTheAcceptButtonConsents)
{
    const struct
    {
        const char *button;
        int answer;
    } cases[] = {{"dialogAcceptBtn", DialogWidget::Accepted}, {"dialogCancelBtn", DialogWidget::Cancelled}};
    for (const auto &c : cases) {
        AdapterConsentDialog dialog("Program the adapter?");
        EXPECT_TRUE(dialog.findChild<QPushButton *>("dialogRejectBtn")->isHidden());
        QTimer::singleShot(0, &dialog, [&] { dialog.findChild<QPushButton *>(c.button)->click(); });
        EXPECT_EQ(dialog.runModal(), c.answer) << c.button;
    }
}

} // namespace
