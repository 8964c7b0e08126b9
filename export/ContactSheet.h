#pragma once
// A contact sheet: frames of a video side by side in one picture, each with its time, under a
// header that says which video it is. The command line and the window both make it here.

#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "export/ExportFrames.h"

// What the header of a sheet says of its video.
struct TSheetHeader
{
  std::string FileName;   // the name part of the video's file
  int64_t Duration = -1;  // microseconds; -1 when unknown (left out)
  std::string FrameSize;  // as shown: "1920x1080"; empty when unknown
  std::string Codec;      // "h264"; empty when unknown
  int64_t FileSize = -1;  // bytes; -1 when unknown
};

// One tile: the frame and when it starts.
struct TSheetTile
{
  QImage Picture;
  int64_t Time = -1; // microseconds; -1 when unknown (no label)
};

// Where everything goes on a sheet of Tiles frames of FrameSize, Columns a line, each TileWidth
// wide and as high as the frame's aspect makes it.
struct TSheetLayout
{
  int Columns = 0;
  int Lines = 0;
  QSize TileSize;
  QRect Header;
  QSize Size; // the whole sheet; empty when it would be larger than kMaxSheetPixels
  // The place of tile K (from 0), left to right then top to bottom.
  QRect Tile(int K) const;
};

// The width of a tile unless asked otherwise: the labels are sized to read at it.
constexpr int kDefaultTileWidth = 240;

// Sheets past this many pixels are refused: their memory, not their use, would be the point.
constexpr int64_t kMaxSheetPixels = int64_t {16384} * 16384;

TSheetLayout ContactSheetLayout(int Columns, int Tiles, QSize FrameSize, int TileWidth);

// The sheet drawn with the window's font face, at sizes read at a tile width of 240: the header's
// name in bold, then its facts ("Durée 00:02:00.000 · 1920x1080 · h264 · 45,8 Mo"), and each
// tile's frame fitted into its place, its time (FrameTimeText) on a dark band at its foot. A null
// picture when the sheet is too large or memory runs out. FrameSize is the first tile's when empty.
QImage DrawContactSheet(const TSheetHeader& Header, const std::vector<TSheetTile>& Tiles, int Columns, int TileWidth,
                        QSize FrameSize = {});

// The rows (from 0, ascending, each once) of Tiles frames spread over a video of Count frames:
// tile k the frame shown at (k + 0.5) x Duration / Tiles (StartOf gives each frame's start, all
// in microseconds); by row numbers, (k + 0.5) x Count / Tiles, when Duration is unknown (< 0).
std::vector<int32_t> SpreadRows(int32_t Count, int Tiles, int64_t Duration,
                                const std::function<int64_t(int32_t)>& StartOf);

// The full name of the sheet of Request: its pattern's text for the whole video with
// "planche" for its fields of a frame (TNamePattern::ApplyForVideo), in its folder, with its
// kind's extension: "out/clip-planche.jpg". Empty when the pattern is none.
std::string ContactSheetPath(const TExportRequest& Request);

// The header of the video of Stream, named FileName: its length and display size from the
// stream, its codec and size from the file.
TSheetHeader SheetHeaderOf(const std::string& FileName, TVideoStream Stream);

// Reads the frames of Request.Rows from Request.Stream (or the file), draws the sheet, Columns a
// line, and writes it to Path (ContactSheetPath when empty) as the export writes a file (quality,
// provenance without a frame, never over a file unless Request.Replace). Progress is told the
// frames read; returning false stops before the sheet is written. Written is 1 when the sheet
// was written.
TExportResult ExportContactSheet(const TExportRequest& Request, int Columns, int TileWidth, const TSheetHeader& Header,
                                 const TExportProgress& Progress = {}, const std::string& Path = {});
