// The first column's tool tip on both trees: the whole card name, which the column cuts.
#include "widgets/branchdelegate.h"

#include "common/languagetable.h"
#include "datamodel/controldatamodel.h"
#include "support/testpaths.h"
#include "widgets/equipmentselftestwidget.h"
#include "widgets/mymodel.h"
#include "widgets/resourcefiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// The card name the tests expect, long enough that a 150-pixel first column cannot show it whole;
// the self-check test expects a card of type 13 to be named exactly this.
const QString CardName = QStringLiteral("OUTPUT_1xDP1.2_1xHDMI2.0_4xHDMI1.3");

// Hovers the item as the view's viewport gets it and returns the tool tip shown.
QString toolTipAt(QTreeView *view, const QModelIndex &index)
{
    // Hiding any tip left over from an earlier hover means a visible tip afterwards can only come
    // from this event, not from the previous item.
    QToolTip::hideText();
    const QPoint at = view->visualRect(index).center();
    // The event carries the item's centre in viewport coordinates and the same point mapped to the
    // screen, as a real hover would; it goes to the viewport because that is where an item view
    // receives its tool tip events.
    QHelpEvent event(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    // An empty string stands for no tip shown at all.
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

TEST(BranchDelegate, FirmwareTreeCardAndPartShowTheirWholeName)
{
    MyModel model({"Component", "Version", "Progress"});
    auto *card = new FInfo;
    card->name = CardName;
    auto *part = new FInfo;
    part->name = QStringLiteral("FPGA");
    part->date = QStringLiteral("2026-11-02 10:20:30");
    card->appendChild(part);
    model.appendCard(card);
    QTreeView view;
    view.setModel(&model);
    BranchDelegate delegate;
    // The delegate is set on column 0 only, so only the name column's tips come from it.
    view.setItemDelegateForColumn(0, &delegate);
    view.setColumnWidth(0, 150); // narrower than the name
    view.resize(500, 200);
    // Expanding makes the part row visible, so its visualRect has a real centre to hover.
    view.expandAll();
    view.show();
    // Waiting for the window to be exposed lets the rows be laid out before any hover point is
    // taken from them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    EXPECT_EQ(toolTipAt(&view, model.index(0, 0)), CardName);
    // A part keeps its build date under its name.
    EXPECT_EQ(toolTipAt(&view, model.index(0, 0, model.index(0, 0))),
              QStringLiteral("FPGA\n2026-11-02 10:20:30"));
}

// A held tick (an upgrade runs) is drawn as a disabled box; a free one as before.
TEST(BranchDelegate, AHeldTickLooksHeld)
{
    MyModel model({"Component", "Version", "Progress"});
    auto *card = new FInfo;
    card->name = QStringLiteral("card");
    card->checked = true;
    model.appendCard(card);
    // The firmware tree's own look.
    QTreeView view;
    view.setObjectName(QStringLiteral("firmwareTree"));
    view.setStyleSheet(ResourceFiles::styleSheet(QStringLiteral("mainwindow.qss")));
    view.setModel(&model);
    BranchDelegate delegate;
    view.setItemDelegateForColumn(0, &delegate);
    view.resize(300, 100);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The same row rectangle is grabbed before and after, so the two images differ only by what
    // the delegate draws.
    const QRect row = view.visualRect(model.index(0, 0));
    const QImage free = view.viewport()->grab(row).toImage();
    card->checkable = false;
    // The layout change makes the view repaint with the new checkable flag before the next grab.
    model.announceLayoutChange();
    const QImage held = view.viewport()->grab(row).toImage();
    EXPECT_NE(held, free);
    card->checkable = true;
    model.announceLayoutChange();
    // Turning checkable back on must give back the very same pixels, so the held look depends on
    // that flag alone.
    EXPECT_EQ(view.viewport()->grab(row).toImage(), free);
}

TEST(BranchDelegate, SelfCheckTreeCardShowsItsWholeName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Configuration comes from the build directory and user data goes into the temporary
    // directory, so the test writes nothing outside it.
    qputenv("KESTREL_CONFIG", QFile::encodeName(QDir(TestPaths::binDir()).filePath("Config/Config.ini")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
    ASSERT_TRUE(languageTable().loadFile(QDir(TestPaths::binDir()).filePath("LanguageEN_COMMON.xml")));
    EQuipmentSelfTestWidget page;
    QList<ComponentInfo *> &results = ControlDataModel::instance()->selfCheckModel.programResults;
    auto *record = new ComponentInfo;
    // Card type 13 is the record whose node the test expects to be named CardName; the check at
    // the assertion below confirms the name before the tip is asked for.
    record->cardType = 13;
    results << record;
    page.slot_SelfTestInfo_changed(2);
    page.resize(700, 450);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    auto *tree = page.findChild<QTreeView *>();
    ASSERT_NE(tree, nullptr);
    const QModelIndex node = tree->model()->index(0, 0);
    ASSERT_EQ(node.data().toString(), CardName);
    EXPECT_EQ(toolTipAt(tree, node), CardName);
    // Empties the shared singleton's result list so later tests in the same process start without
    // this record.
    SelfCheckModel::clear(results);
}

} // namespace
