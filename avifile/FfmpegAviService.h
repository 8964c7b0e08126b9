#pragma once
// The AVI file service on the frame engine, for every container the engine reads: files and
// streams are reference-counted objects (a stream keeps its file alive, a frame getter keeps its
// stream alive), the stream information record is the stream's own, and each video stream keeps
// its demuxer, decoder and cache of decoded pictures open for its life so that stepping through
// frames either way costs about one decode per frame. A stream's frames are decoded one request
// at a time, from any thread. Which index a file gets is decided here, by its content: AVI files
// go to our own reader, every other file to libavformat's packets.

#include <memory>
#include <mutex>

#include "avifile/AviService.h"
#include "avifile/HandleSet.h"
#include "engine/source/VideoSource.h"

class FfmpegAviService final : public IAviService
{
public:
  FfmpegAviService();
  ~FfmpegAviService() override;

  void FileInit() override;
  void FileExit() override;
  HRESULT FileOpen(PAVIFILE* ppfile, const char* szFile, UINT uMode, const void* lpHandler) override;
  HRESULT FileGetStream(PAVIFILE pfile, PAVISTREAM* ppavi, DWORD fccType, LONG lParam) override;
  ULONG FileRelease(PAVIFILE pfile) override;
  ULONG StreamRelease(PAVISTREAM pavi) override;
  HRESULT StreamInfo(PAVISTREAM pavi, AVISTREAMINFOA* psi, LONG lSize) override;
  PGETFRAME GetFrameOpen(PAVISTREAM pavi, const BITMAPINFOHEADER* lpbiWanted) override;
  void* GetFrame(PGETFRAME pg, LONG lPos) override;
  HRESULT GetFrameClose(PGETFRAME pg) override;
  int UseCount() const override;
  FrameImageResult GetFrameImage(PGETFRAME pg, LONG lPos, QImage* image,
                                 const std::function<bool()>& abandon) override;
  int64_t FrameStart(PAVISTREAM pavi, LONG lPos) override;
  PGETFRAME GetFrameOpenOwn(PAVISTREAM pavi) override;
  PGETFRAME GetFrameOpenSpare(PAVISTREAM pavi) override;
  PGETFRAME GetFrameOpenRough(PAVISTREAM pavi) override;
  HRESULT PictureInfo(PAVISTREAM pavi, TStreamPicture* info) override;
  void GetFrameSetOptions(PGETFRAME pg, const TPictureOptions& options) override;
  LONG FindSample(PAVISTREAM pavi, LONG lPos, LONG lFlags) override;
  FrameImageResult GetFrameLuma(PGETFRAME pg, LONG lPos, int width, int height, uint8_t* out,
                                const std::function<bool()>& abandon) override;
  FrameImageResult GetFrameLumaColour(PGETFRAME pg, LONG lPos, int width, int height, uint8_t* luma,
                                      int colourWidth, int colourHeight, uint8_t* colour,
                                      const std::function<bool()>& abandon) override;

  struct File;
  struct Stream;
  struct Getter;

private:
  File* FileOf(PAVIFILE p) const { return files_.Find(p); }
  Stream* StreamOf(PAVISTREAM p) const { return streams_.Find(p); }
  Getter* GetterOf(PGETFRAME p) const { return getters_.Find(p); }
  ULONG ReleaseFile(File* f);
  ULONG ReleaseStream(Stream* s);
  PGETFRAME AddGetter(std::unique_ptr<Getter> getter);
  // A getter with a decoder and reader of its own, of the kind given.
  PGETFRAME OwnGetter(Stream* s, VideoSource::ReaderKind kind);

  int uses_ = 0;
  HandleSet<File> files_;
  HandleSet<Stream> streams_;
  HandleSet<Getter> getters_;
};
