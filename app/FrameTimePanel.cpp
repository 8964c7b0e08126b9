#include "app/FrameTimePanel.h"

#include "app/GoTo.h"
#include "app/StatusBar.h"
#include "video/FrameTime.h"

void WriteFrameTime(TStatusBar& StatusBar, TVideoStream Stream, int32_t Index)
{
  std::string text = FrameTimeText(GetVideoFrameTime(Stream, Index));
  // The summary's running time leaves out the hours; here the whole length shows.
  const std::string length = FrameTimeText(GetVideoDuration(Stream));
  if (!text.empty() && !length.empty())
    text += " / " + length;
  StatusBar.SetPanelText(kFrameTimePanel, QString::fromStdString(text));
}
