#include "app/StatusSummary.h"

#include "app/StatusBar.h"
#include "fileinfo/FileManager.h"

void WriteStatusSummary(TStatusBar& StatusBar, const std::string& FileName, const AVISTREAMINFOA&)
{
  StatusBar.BeginUpdate();
  StatusBar.Tag = GetSysIconIndex(FileName);
  StatusBar.EndUpdate();
}

void WriteStatusEmptyState(TStatusBar& StatusBar)
{
  StatusBar.BeginUpdate();
  StatusBar.Tag = GetSysIconIndex(std::string());
  StatusBar.SetPanelText(0, QString());
  StatusBar.SetPanelWidth(0, 20);
  for (int i = 1; i <= 6; ++i) {
    StatusBar.SetPanelText(i, QString());
    StatusBar.SetPanelWidth(i, 0);
  }
  StatusBar.EndUpdate();
}
