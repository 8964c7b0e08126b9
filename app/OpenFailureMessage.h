#pragma once
#include <QLabel>
#include <string>

#include "video/OpenFailure.h"

// The line that says why a file did not open: Impossible d'ouvrir « NAME » : REASON, NAME being
// the name part of FileName.
QString OpenFailureText(const std::string& FileName, TOpenFailure Why);

// The reason in French, as the line above ends.
QString OpenFailureReason(TOpenFailure Why);

// The line for a video whose Count frames are more than the frame list can show (Most).
QString TooManyFramesText(const std::string& FileName, int Count, int Most);

// What shows in place of the current row's frame when the video service cannot deliver it.
QString UnreadableFrameText();

// A message over a scrolling area's visible part, from its top-left corner, wrapped to its width;
// mouse and drops pass through to the area. Hidden while it holds no text.
class TPictureMessage : public QLabel
{
  Q_OBJECT
public:
  explicit TPictureMessage(QWidget* Viewport);
  void Show(const QString& text);
  void Clear();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
