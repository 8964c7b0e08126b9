// The frame list: which changes raise the list's events and which do not.
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "app/CheckListBox.h"

namespace {

// Shows a real list of 40 rows and counts its two events with signal spies while the program, the
// mouse or the keyboard changes it. The spies are connected before SetUp fills the list, so they
// would also count an event from that first fill. Mouse tests aim through RowRect and BoxOf, which
// give positions in the viewport, and so they send their clicks to the viewport and not to the
// list itself.
struct CheckListBoxTest : ::testing::Test
{
  TCheckListBox list;
  QSignalSpy clicks {&list, &TCheckListBox::OnClick};
  QSignalSpy checks {&list, &TCheckListBox::OnClickCheck};

  void SetUp() override
  {
    // At 13 pixels a row, about 17 of the 40 rows fit in this height, so the rows the tests click
    // are visible without scrolling.
    list.resize(216, 230);
    list.Fill(40);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  }

  QRect RowRect(int row) { return list.visualRect(list.model()->index(row, 0)); }

  // The check box sits at the left of the row.
  QPoint BoxOf(int row) { return QPoint(RowRect(row).left() + 8, RowRect(row).center().y()); }
};

TEST_F(CheckListBoxTest, RowsReadImageNAreThirteenHighAndStartUnchecked)
{
  EXPECT_EQ(list.Count(), 40);
  EXPECT_EQ(list.ItemIndex(), -1);
  EXPECT_EQ(list.model()->index(0, 0).data().toString(), "Image1");
  EXPECT_EQ(list.model()->index(39, 0).data().toString(), "Image40");
  EXPECT_EQ(RowRect(0).height(), 13);
  EXPECT_EQ(RowRect(1).top(), RowRect(0).bottom() + 1);
  for (int row = 0; row < 40; ++row)
    EXPECT_FALSE(list.Checked(row));
}

TEST_F(CheckListBoxTest, ProgramChangesRaiseNoEvent)
{
  list.SetItemIndex(3);
  list.SetChecked(3, true);
  list.SetChecked(4, true);
  list.SetChecked(4, false);
  // Refilling with fewer rows drops both the current row 3 and its mark, still without an event.
  list.Fill(10);
  EXPECT_EQ(clicks.count(), 0);
  EXPECT_EQ(checks.count(), 0);
  EXPECT_EQ(list.ItemIndex(), -1) << "a refilled list has no current row";
  EXPECT_FALSE(list.Checked(3)) << "a refill drops the marks";
}

TEST_F(CheckListBoxTest, UserMovingTheCurrentRowRaisesClick)
{
  // Four pixels from the right edge is well away from the check box, so the click selects the row
  // without toggling it.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(RowRect(2).right() - 4, RowRect(2).center().y()));
  EXPECT_EQ(list.ItemIndex(), 2);
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_EQ(checks.count(), 0);
  QTest::keyClick(&list, Qt::Key_Down);
  EXPECT_EQ(list.ItemIndex(), 3);
  EXPECT_EQ(clicks.count(), 2);
}

TEST_F(CheckListBoxTest, ClickOnTheBoxTogglesMakesTheRowCurrentFirstAndRaisesCheck)
{
  // Starts at -2 because -1 already means no current row. If the handler never ran, the final
  // comparison would show it.
  int currentWhenChecked = -2;
  QObject::connect(&list, &TCheckListBox::OnClickCheck, [&] { currentWhenChecked = list.ItemIndex(); });
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, BoxOf(5));
  EXPECT_TRUE(list.Checked(5));
  EXPECT_EQ(checks.count(), 1);
  EXPECT_EQ(list.ItemIndex(), 5);
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_EQ(currentWhenChecked, 5);
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, BoxOf(5));
  EXPECT_FALSE(list.Checked(5));
  EXPECT_EQ(checks.count(), 2);
}

TEST_F(CheckListBoxTest, SpaceTogglesTheCurrentRow)
{
  list.setFocus();
  // Setting the row from the program raises nothing, so the single check event below comes from
  // the space key.
  list.SetItemIndex(7);
  QTest::keyClick(&list, Qt::Key_Space);
  EXPECT_TRUE(list.Checked(7));
  EXPECT_EQ(checks.count(), 1);
  QTest::keyClick(&list, Qt::Key_Space);
  EXPECT_FALSE(list.Checked(7));
  EXPECT_EQ(checks.count(), 2);
}

TEST_F(CheckListBoxTest, AMillionRowsFillAtOnceWithOneReset)
{
  // These spies are made after SetUp, so they see just the large fill. One reset and no insertions
  // means that the views are told once, not row by row.
  QSignalSpy resets(list.model(), &QAbstractItemModel::modelReset);
  QSignalSpy inserts(list.model(), &QAbstractItemModel::rowsInserted);
  list.Fill(1'000'000);
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(inserts.count(), 0);
  EXPECT_EQ(list.Count(), 1'000'000);
  list.SetChecked(999'999, true);
  EXPECT_EQ(list.Model().CheckedCount(), 1);
}

} // namespace
