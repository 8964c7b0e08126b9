#include "app/FrameTimePanel.h"

#include "app/GoTo.h"
#include "app/StatusBar.h"
#include "video/FrameTime.h"

void WriteFrameTime(TStatusBar& StatusBar, TVideoStream Stream, int32_t Index)
{
  StatusBar.SetPanelText(kFrameTimePanel, QString::fromStdString(FrameTimeText(GetVideoFrameTime(Stream, Index))));
}
