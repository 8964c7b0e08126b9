// An exception that escapes an event handler is shown in the error box and the loop goes on.
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

#include "app/Application.h"
#include "support/TestMain.h"

// Sends errors into the application's error box and checks both what is shown and that events
// still flow. The first test clicks a button whose handler throws, with a recorder standing in for
// the box. The second removes that recorder, inspects the real message box from a timer, then
// installs a recorder again for the tests that follow.
TEST(ErrorBoxTest, ExceptionFromAHandlerReachesTheErrorBoxAndTheLoopContinues)
{
  RecordedErrorBoxes().clear();
  QPushButton button;
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, [&] {
    ++clicks;
    throw std::runtime_error("Fichier introuvable");
  });
  button.show();
  QTest::mouseClick(&button, Qt::LeftButton);
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(RecordedErrorBoxes(), QStringList({"Fichier introuvable", "Fichier introuvable"}));

  // Events queued after the failure are still delivered.
  bool later = false;
  QTimer::singleShot(0, [&] { later = true; });
  QTRY_VERIFY(later);
  RecordedErrorBoxes().clear();
}

TEST(ErrorBoxTest, DefaultBoxIsCriticalAndCaptionedStillcut)
{
  TApplication::SetErrorBox(nullptr);
  QString caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString text;
  // ShowError blocks in the box's own event loop, so the zero timer is queued first and runs
  // inside it; accept() then ends that loop.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    icon = box->icon();
    text = box->text();
    box->accept();
  });
  TApplication::ShowError("Accès refusé");
  TApplication::SetErrorBox([](const QString& t) { RecordedErrorBoxes() << t; });
  EXPECT_EQ(caption, "Stillcut");
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(text, "Accès refusé");
}
