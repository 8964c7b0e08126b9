#pragma once
// How many frames an export keeps in flight and how many encoders write them: enough to keep the
// cores the process may use busy, no more than the memory budget holds at what one frame in
// flight weighs.

#include <cstdint>

#include "export/SaveBitmapAs.h"
#include "export/ScaleToFit.h"

struct TExportFlight
{
  int Frames = 1;   // frames decoded and not yet written, the one being decoded into included
  int Encoders = 1; // threads that encode and write them
};

// For Cores cores: two encoders a core (each file is synced to disk before its rename, and while
// one encoder waits for the disk the other keeps the core busy) and two frames more than encoders
// (they keep the encoders fed while the decoder works on the next); fewer frames where Room bytes
// do not hold that many of FrameWeight bytes each, down to one, and never more encoders than
// frames.
TExportFlight ExportFlightFor(int Cores, int64_t FrameWeight, int64_t Room);

// What a frame of the export is: its picture's size, whether it has 16 bits a channel (8 bytes a
// pixel, else 4) and whether it carries transparency.
struct TFrameShape
{
  int Width = 0;
  int Height = 0;
  bool Deep = false;
  bool Alpha = false;
};

// The memory one frame in flight holds at its peak: its picture, the copy scaled to MaxSize when
// that is smaller, and what the encoder of Kind holds beside them at the file's size: PNG its
// filtered rows and, at worst, as much compressed; BMP the whole file (and the opaque 32-bit copy
// it is written from, for pictures that are not); JPEG the compressed data.
int64_t ExportFrameWeight(const TFrameShape& Frame, TPictureKind Kind, const TMaxSize& MaxSize);
