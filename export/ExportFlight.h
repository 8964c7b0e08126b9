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

// For Cores cores: an encoder a core and one frame more than encoders, the one the decoder works
// on meanwhile; fewer frames where Room bytes do not hold that many of FrameWeight bytes each,
// down to one, and never more encoders than frames. More only hold memory: a second encoder a
// core, meant to run while the first waits for its file to reach the disk, doubled an export's
// peak and gained no time (the decoder's own threads keep the cores busy meanwhile).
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
