// Shortening a path to a width, measured in a font.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "platform/fonts/Fonts.h"
#include "platform/paths/MinimizeName.h"

namespace {

const QFontMetrics& Metrics()
{
  static const QFontMetrics metrics(WindowFont());
  return metrics;
}

int Width(const QString& text)
{
  return Metrics().horizontalAdvance(text);
}

} // namespace

TEST(MinimizeName, GivesAPathThatFitsWhole)
{
  const QString path = QStringLiteral("/usr/local/lib/stillcut/Stillcut");
  EXPECT_EQ(MinimizeName(path, Metrics(), Width(path)), path);
  EXPECT_EQ(MinimizeName(path, Metrics(), 316 + Width(path)), path);
}

// Each shorter form is what comes out when the width is just enough for it.
TEST(MinimizeName, LosesLeadingFoldersFirstThenTheRootThenAllFolders)
{
  const QString path = QStringLiteral("/usr/local/lib/stillcut/Stillcut");
  const QString forms[] = {
      QStringLiteral("/.../local/lib/stillcut/Stillcut"), QStringLiteral("/.../lib/stillcut/Stillcut"),
      QStringLiteral("/.../stillcut/Stillcut"),           QStringLiteral("/.../Stillcut"),
      QStringLiteral(".../Stillcut"),                     QStringLiteral("Stillcut"),
  };
  for (const QString& form : forms)
    EXPECT_EQ(MinimizeName(path, Metrics(), Width(form)), form);
  // One pixel less than the whole path already drops the first folder.
  EXPECT_EQ(MinimizeName(path, Metrics(), Width(path) - 1), forms[0]);
  // Nothing fits: the file name alone, however wide.
  EXPECT_EQ(MinimizeName(path, Metrics(), 1), QStringLiteral("Stillcut"));
}

TEST(MinimizeName, ShortensRelativePathsWithoutARoot)
{
  const QString path = QStringLiteral("videos/2024/summer/clip.avi");
  EXPECT_EQ(MinimizeName(path, Metrics(), Width(QStringLiteral(".../summer/clip.avi"))), QStringLiteral(".../summer/clip.avi"));
  EXPECT_EQ(MinimizeName(path, Metrics(), 2), QStringLiteral("clip.avi"));
  EXPECT_EQ(MinimizeName(QStringLiteral("clip.avi"), Metrics(), 2), QStringLiteral("clip.avi"));
}
