#pragma once
#include <QStringList>

#include "platform/shell/OpenUrl.h"

// Records the addresses handed to the desktop while it lives, instead of opening them.
class TUrlRecorder
{
public:
  TUrlRecorder() { FPrevious = SetUrlOpener([this](const QString& address) { Opened << address; }); }
  ~TUrlRecorder() { SetUrlOpener(FPrevious); }
  TUrlRecorder(const TUrlRecorder&) = delete;
  TUrlRecorder& operator=(const TUrlRecorder&) = delete;

  QStringList Opened;

private:
  TUrlOpener FPrevious;
};
