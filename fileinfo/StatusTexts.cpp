/*
 * Builds the summary panel texts from a file name and a stream record. Each panel has its own
 * function that keeps no state, so one can be called alone; the longer ForEachSummaryText calls
 * them in turn, after looking up the file's date and size itself. Only the frame size panel
 * depends on the optional picture.
 */
#include "fileinfo/StatusTexts.h"

#include <cmath>

#include "fileinfo/FileManager.h"
#include "platform/locale/DateTime.h"
#include "platform/paths/Paths.h"

std::string FileNamePanelText(const std::string& FileName)
{
  return ExtractFileName(FileName);
}

std::string FileDatePanelText(double FileDate)
{
  return DateTimeToText(FileDate);
}

std::string FileSizePanelText(int64_t FileSize)
{
  // A missing file arrives as -1 and is shown as "-1 o", not as an empty panel.
  return FormatSize(static_cast<double>(FileSize));
}

std::string FrameSizePanelText(const AVISTREAMINFOA& Info)
{
  // The right and bottom edges serve as width and height, which holds for a frame whose left and
  // top are 0.
  const int32_t width = Info.rcFrame.right;
  const int32_t height = Info.rcFrame.bottom;
  // For 320x240 with a buffer of 230400 bytes: 1843200 bits over 76800 pixels gives 24. A zero
  // width or height makes the divisor zero and raises EDivByZero.
  const int32_t bits = DivInt32(MulInt32(AsInt32(Info.dwSuggestedBufferSize), 8), MulInt32(height, width));
  return std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(bits) + " bits";
}

std::string FrameSizePanelText(const AVISTREAMINFOA& Info, const TStreamPicture* Picture)
{
  if (!Picture)
    return FrameSizePanelText(Info);
  const int32_t width = Info.rcFrame.right;
  const int32_t height = Info.rcFrame.bottom;
  // Taken from the stored size; a quarter turn would not change the product of the sides.
  const int32_t bits = DivInt32(MulInt32(AsInt32(Info.dwSuggestedBufferSize), 8), MulInt32(height, width));
  const bool quarterTurn = Picture->Rotation == 90 || Picture->Rotation == 270;
  const int32_t turnedWidth = quarterTurn ? height : width;
  const int32_t turnedHeight = quarterTurn ? width : height;
  std::string text = std::to_string(turnedWidth) + "x" + std::to_string(turnedHeight);
  // A service that knows no display size leaves it 0: the stored size is then all there is.
  const bool displayKnown = Picture->DisplayWidth > 0 && Picture->DisplayHeight > 0;
  // The comparison is with the turned size: 1920x1080 turned by 90 and displayed at 1080x1920 gets
  // no parentheses, while 720x480 displayed at 853x480 does.
  if (displayKnown && (Picture->DisplayWidth != turnedWidth || Picture->DisplayHeight != turnedHeight))
    text += " (" + std::to_string(Picture->DisplayWidth) + "x" + std::to_string(Picture->DisplayHeight) + ")";
  text += " " + std::to_string(bits) + " bits";
  if (Picture->Interlaced())
    text += " entrelacé";
  return text;
}

std::string FrameCountPanelText(const AVISTREAMINFOA& Info)
{
  return std::to_string(AsInt32(Info.dwLength)) + " images";
}

std::string FrameRatePanelText(const AVISTREAMINFOA& Info)
{
  // The integer division drops the fraction: 30000 over 1001 shows 29.
  return std::to_string(DivInt32(AsInt32(Info.dwRate), AsInt32(Info.dwScale))) + " img/sec";
}

std::string RunningTimePanelText(const AVISTREAMINFOA& Info)
{
  const int32_t length = AsInt32(Info.dwLength);
  const int32_t rate = AsInt32(Info.dwRate);
  const int32_t scale = AsInt32(Info.dwScale);
  // A floating-point division by zero is an error too, not an infinite running time.
  if (scale == 0 || rate == 0)
    throw EDivByZero();
  const double framesPerSecond = static_cast<double>(rate) / static_cast<double>(scale);
  const double days = static_cast<double>(length) / framesPerSecond / 24 / 60 / 60;
  // Whole milliseconds; a negative running time shows its magnitude, as the time of day of a
  // negative date-time value does. fmod keeps huge values exact and free of integer overflow.
  const double ms = std::round(std::fabs(days * 86400000.0));
  // Whole hours are dropped, not carried into the minutes: 93125 frames at 25 per second last
  // 3725000 ms, which leaves 125000 ms within the hour and shows "2 min 5 sec".
  const int minutes = static_cast<int>(std::fmod(ms, 3600000.0) / 60000.0);
  const int seconds = static_cast<int>(std::fmod(ms, 60000.0) / 1000.0);
  return std::to_string(minutes) + " min " + std::to_string(seconds) + " sec";
}

void ForEachSummaryText(const std::string& FileName, const AVISTREAMINFOA& Info,
                        const std::function<void(int Panel, const std::string& Text)>& Write)
{
  ForEachSummaryText(FileName, Info, nullptr, Write);
}

void ForEachSummaryText(const std::string& FileName, const AVISTREAMINFOA& Info, const TStreamPicture* Picture,
                        const std::function<void(int Panel, const std::string& Text)>& Write)
{
  Write(0, FileNamePanelText(FileName));
  Write(1, FileDatePanelText(GetFileDate(FileName)));
  Write(2, FileSizePanelText(GetFileSizeByName(FileName)));
  Write(3, FrameSizePanelText(Info, Picture));
  Write(4, FrameCountPanelText(Info));
  Write(5, FrameRatePanelText(Info));
  Write(6, RunningTimePanelText(Info));
}
