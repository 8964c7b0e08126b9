#pragma once
// The texts of the status bar's summary panels, as functions of their inputs alone. The stream
// record's fields enter as signed 32-bit integers; a zero divisor raises EDivByZero.

#include <cstdint>
#include <functional>
#include <string>

#include "avifile/AviFile.h"
#include "platform/math/Int32Math.h"

// Panel 0: the name part of the file name.
std::string FileNamePanelText(const std::string& FileName);
// Panel 1: the file's date-time value by the regional settings ("05/03/2004 14:07:08").
std::string FileDatePanelText(double FileDate);
// Panel 2: the size text of the file's size in bytes (-1: no file).
std::string FileSizePanelText(int64_t FileSize);
// Panel 3: "320x240 24 bits", the bits being buffer size * 8 div (height * width).
std::string FrameSizePanelText(const AVISTREAMINFOA& Info);
// Panel 3 as the pictures are shown: the stored size turned by Picture's rotation (a quarter
// turn swaps width and height), then the display size in parentheses where it differs from that
// (non-square pixels), the bits as above, and " entrelacé" for an interlaced stream:
// "720x480 (853x480) 24 bits entrelacé". Picture nullptr gives the text above.
std::string FrameSizePanelText(const AVISTREAMINFOA& Info, const TStreamPicture* Picture);
// Panel 4: "250 images".
std::string FrameCountPanelText(const AVISTREAMINFOA& Info);
// Panel 5: "25 img/sec", the rate div the scale.
std::string FrameRatePanelText(const AVISTREAMINFOA& Info);
// Panel 6: "0 min 10 sec", the minute within the hour and the second within the minute of the
// running time length / (rate / scale).
std::string RunningTimePanelText(const AVISTREAMINFOA& Info);

// Hands Write the texts of panels 0 to 6 for the file FileName and its stream record, in panel
// order, each as soon as it is made: a zero divisor raises EDivByZero after the panels before it.
void ForEachSummaryText(const std::string& FileName, const AVISTREAMINFOA& Info,
                        const std::function<void(int Panel, const std::string& Text)>& Write);
// The same with panel 3 as Picture shows it (nullptr: as above).
void ForEachSummaryText(const std::string& FileName, const AVISTREAMINFOA& Info, const TStreamPicture* Picture,
                        const std::function<void(int Panel, const std::string& Text)>& Write);
