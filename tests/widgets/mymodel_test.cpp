// The firmware tree's model: tick rules, the header signal and its flags, progress.
#include "widgets/mymodel.h"

#include <QColor>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class MyModelTest : public ::testing::Test
{
protected:
    // Two cards, named card0 and card1, each with three parts named part0 to part2. Fresh for
    // every test.
    void SetUp() override
    {
        for (int c = 0; c < 2; ++c) {
            auto *card = new FInfo;
            card->name = QStringLiteral("card%1").arg(c);
            for (int p = 0; p < 3; ++p) {
                auto *part = new FInfo;
                part->name = QStringLiteral("part%1").arg(p);
                card->appendChild(part);
            }
            model.appendCard(card);
        }
        // During the header signal, the flags tell the receiver what was ticked.
        QObject::connect(&model, &MyModel::headerCheck, [this](bool state) {
            seen.append({state, model.cardToggled(), model.partToggled()});
        });
    }
    // A negative part means the card itself.
    FInfo *node(int card, int part = -1) const
    {
        FInfo *c = model.root()->children.at(card);
        return part < 0 ? c : c->children.at(part);
    }
    QModelIndex index(int card, int part = -1) const
    {
        const QModelIndex c = model.index(card, 0);
        // Always column 0, the column that carries the check state.
        return part < 0 ? c : model.index(part, 0, c);
    }
    struct Seen
    {
        bool state;
        bool cardToggled;
        bool partToggled;
    };

    // Built with three header texts, yet columnCount() reports 4; see RolesAndFlags.
    MyModel model{{"Component", "Version", "Progress"}};
    QList<Seen> seen;
};

TEST_F(MyModelTest, TickingACardTicksItsSelectablePartsAndTellsTheWholeTreeState)
{
    // Part 2 cannot be ticked, so the card tick must skip it.
    node(0, 2)->selectable = false;
    EXPECT_TRUE(model.setData(index(0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(node(0, 0)->checked);
    EXPECT_TRUE(node(0, 1)->checked);
    EXPECT_FALSE(node(0, 2)->checked);
    // One setData gives exactly one header signal. Its state is false here because card 1 is still
    // unticked.
    ASSERT_EQ(seen.size(), 1);
    EXPECT_FALSE(seen[0].state); // card 1 is still unticked
    EXPECT_TRUE(seen[0].cardToggled);
    EXPECT_FALSE(seen[0].partToggled);

    model.setData(index(1), Qt::Checked, Qt::CheckStateRole);
    ASSERT_EQ(seen.size(), 2);
    // Both cards are now ticked, so the signal tells true.
    EXPECT_TRUE(seen[1].state);
    EXPECT_FALSE(model.cardToggled()); // cleared after the signal
}

TEST_F(MyModelTest, UntickingOnePartUnticksItsCardOnly)
{
    model.setData(index(0), Qt::Checked, Qt::CheckStateRole);
    seen.clear();
    // Unticking one part unticks its card while leaving the other parts ticked, and the flags tell
    // a part, not a card, was toggled.
    model.setData(index(0, 1), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_FALSE(node(0)->checked);
    EXPECT_TRUE(node(0, 0)->checked);
    EXPECT_TRUE(node(0, 2)->checked);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_FALSE(seen[0].state);
    EXPECT_TRUE(seen[0].partToggled);
    EXPECT_FALSE(seen[0].cardToggled);

    // Re-ticking the last unticked part ticks the card again.
    model.setData(index(0, 1), Qt::Checked, Qt::CheckStateRole);
    EXPECT_TRUE(node(0)->checked);
    EXPECT_TRUE(seen.last().state);
}

// A part without an image cannot be ticked; its card counts as ticked once the others are.
TEST_F(MyModelTest, APartThatCannotBeTickedDoesNotKeepItsCardUnticked)
{
    node(0, 2)->selectable = false;
    model.setData(index(0, 0), Qt::Checked, Qt::CheckStateRole);
    // Only part 0 of the two tickable parts is ticked, so the card is not yet ticked.
    EXPECT_FALSE(node(0)->checked);
    model.setData(index(0, 1), Qt::Checked, Qt::CheckStateRole);
    EXPECT_TRUE(node(0)->checked);
    // Two setData calls give two signals.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen.last().state);
}

// Held nodes (an upgrade runs): every tick is refused, nothing is told.
TEST_F(MyModelTest, AHeldNodeRefusesTicks)
{
    model.setData(index(0), Qt::Checked, Qt::CheckStateRole);
    seen.clear();
    for (FInfo *card : model.root()->children) {
        // Every card and part is marked not checkable.
        card->checkable = false;
        for (FInfo *part : card->children)
            part->checkable = false;
    }
    // Each refused setData returns false and changes no tick, whether it would tick or untick.
    EXPECT_FALSE(model.setData(index(0, 1), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(model.setData(index(0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(model.setData(index(1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(node(0, 1)->checked && node(0)->checked);
    EXPECT_FALSE(node(1)->checked);
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(MyModelTest, UnselectableNodesKeepTheirTickAndACardThatIsNotSelectableStaysSilent)
{
    node(1)->selectable = false;
    node(1, 0)->selectable = false;
    // An unselectable part under an unselectable card is not ticked, and no header signal is
    // emitted.
    model.setData(index(1, 0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_FALSE(node(1, 0)->checked);
    EXPECT_TRUE(seen.isEmpty());
    // Edit-role writes are refused.
    EXPECT_FALSE(model.setData(index(1, 0), "x", Qt::EditRole));
}

TEST_F(MyModelTest, RolesAndFlags)
{
    node(0, 0)->version = "V1.2.3";
    node(0, 0)->progress = 42;
    node(0, 1)->selectable = false;
    node(0, 1)->checkable = false;
    EXPECT_EQ(model.data(index(0, 0), Qt::DisplayRole).toString(), "part0");
    // Column 1 shows the version, and column 3 gives the progress as a number.
    EXPECT_EQ(model.data(index(0, 0).siblingAtColumn(1), Qt::DisplayRole).toString(), "V1.2.3");
    EXPECT_EQ(model.data(index(0, 0).siblingAtColumn(3), Qt::DisplayRole).toDouble(), 42);
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.data(index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(255, 255, 255));
    // A part that is neither selectable nor checkable is shown in rgb(157,172,168) instead of
    // white.
    EXPECT_EQ(model.data(index(0, 1), Qt::ForegroundRole).value<QColor>(), QColor(157, 172, 168));
    EXPECT_EQ(model.data(index(0, 0), Qt::BackgroundRole).value<QColor>().alpha(), 0);
    // Only column 0 has a check state.
    EXPECT_FALSE(model.data(index(0, 0).siblingAtColumn(1), Qt::CheckStateRole).isValid());
    EXPECT_TRUE(model.flags(index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(index(0, 1)) & Qt::ItemIsUserCheckable);
    // The header gives only a background colour, rgb(54,54,54), and no text.
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(), QColor(54, 54, 54));
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).isValid());
    // Only column-0 indexes have children.
    EXPECT_EQ(model.rowCount(index(0).siblingAtColumn(1)), 0);
    EXPECT_EQ(model.parent(index(1, 2)), index(1));
    EXPECT_FALSE(model.parent(index(1)).isValid());
}

// The Package column: the package's version of the part, amber when it is older than
// the installed one; the other columns keep their colours.
TEST_F(MyModelTest, PackageColumnShowsTheVersionAndMarksOlderInAmber)
{
    node(0, 0)->packageText = "V2.0.0";
    node(0, 1)->packageText = "V0.9.0 (older)";
    node(0, 1)->packageOlder = true;
    const QModelIndex current = index(0, 0).siblingAtColumn(2);
    const QModelIndex older = index(0, 1).siblingAtColumn(2);
    EXPECT_EQ(model.data(current, Qt::DisplayRole).toString(), "V2.0.0");
    EXPECT_EQ(model.data(older, Qt::DisplayRole).toString(), "V0.9.0 (older)");
    EXPECT_EQ(model.data(current, Qt::ForegroundRole).value<QColor>(), QColor(255, 255, 255));
    // Amber, rgb(255,191,0), only in the Package column of a part with packageOlder. Column 0 of
    // the same row stays white.
    EXPECT_EQ(model.data(older, Qt::ForegroundRole).value<QColor>(), QColor(255, 191, 0));
    EXPECT_EQ(model.data(index(0, 1), Qt::ForegroundRole).value<QColor>(), QColor(255, 255, 255));
    // A part with no packageText shows an empty cell.
    EXPECT_TRUE(model.data(index(1, 0).siblingAtColumn(2), Qt::DisplayRole).toString().isEmpty());
}

TEST_F(MyModelTest, ProgressOfACardReachesItsParts)
{
    // A progress write on a card goes through DisplayRole and is copied to every part of that
    // card.
    model.setData(index(1), 55, Qt::DisplayRole);
    EXPECT_EQ(node(1)->progress, 55);
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(node(1, p)->progress, 55);
    // The other card's parts keep their starting progress of 0.
    EXPECT_EQ(node(0, 0)->progress, 0);
}

} // namespace
