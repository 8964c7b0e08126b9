/*
 * Fills the status bar's Tag and panels for an open file, or for none, with both writers going
 * through SetPanel inside a batch.
 */
#include "app/StatusSummary.h"

#include <QFontMetrics>

#include "app/StatusBar.h"
#include "fileinfo/FileManager.h"
#include "fileinfo/StatusTexts.h"

namespace {

// Sets a panel's text and makes the panel as wide as the text in the bar's font plus a margin.
void SetPanel(TStatusBar& StatusBar, int index, const std::string& text, int margin)
{
  const QString value = QString::fromStdString(text);
  StatusBar.SetPanelText(index, value);
  // A text 60 pixels wide with a margin of 8 gives a panel of 68.
  StatusBar.SetPanelWidth(index, QFontMetrics(StatusBar.font()).horizontalAdvance(value) + margin);
}

} // namespace

void WriteStatusSummary(TStatusBar& StatusBar, const std::string& FileName, const AVISTREAMINFOA& Info,
                        const TStreamPicture* Picture)
{
  const TStatusBarBatch batch(StatusBar);
  // Setting Tag repaints nothing by itself: the batch compares it with the value it had at the
  // start, so it must change after the batch begins.
  StatusBar.Tag = GetSysIconIndex(FileName);
  ForEachSummaryText(FileName, Info, Picture, [&StatusBar](int panel, const std::string& text) {
    SetPanel(StatusBar, panel, text, panel == 0 ? 28 : 8);
  });
}

void WriteStatusEmptyState(TStatusBar& StatusBar)
{
  const TStatusBarBatch batch(StatusBar);
  StatusBar.Tag = GetSysIconIndex(std::string());
  SetPanel(StatusBar, 0, std::string(), 20);
  for (int i = 1; i <= 6; ++i)
    SetPanel(StatusBar, i, std::string(), 0);
}
