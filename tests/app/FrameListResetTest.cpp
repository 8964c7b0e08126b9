// Refilling the frame list: a reset that has begun is always ended, so the views never wait for
// rows that never come.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/CheckListBox.h"

namespace {

QStringList& Warnings()
{
  static QStringList texts;
  return texts;
}

void RecordWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
  if (type == QtWarningMsg)
    Warnings() << text;
}

TEST(FrameListReset, AResetIsEndedWhenAnObserverOfItsStartRaises)
{
  TCheckListBox list;
  list.Fill(10);
  list.SetChecked(3, true);
  TFrameListModel& model = list.Model();
  bool raise = true;
  QObject::connect(&model, &QAbstractItemModel::modelAboutToBeReset, &model, [&] {
    if (raise) {
      raise = false;
      throw std::runtime_error("observer");
    }
  });
  QSignalSpy ended(&model, &QAbstractItemModel::modelReset);

  EXPECT_THROW(list.Fill(5), std::runtime_error);
  EXPECT_EQ(ended.count(), 1);
  EXPECT_EQ(list.Count(), 10); // the list as it was
  EXPECT_TRUE(list.Checked(3));

  Warnings().clear();
  const QtMessageHandler previous = qInstallMessageHandler(RecordWarning);
  list.Fill(5);
  qInstallMessageHandler(previous);
  EXPECT_EQ(list.Count(), 5);
  EXPECT_FALSE(list.Checked(3));
  EXPECT_EQ(ended.count(), 2);
  EXPECT_TRUE(Warnings().filter("endResetModel").isEmpty()) << Warnings().join('\n').toStdString();
}

} // namespace
