#pragma once
// The AVI service on FFmpeg: files and streams are reference-counted objects (a stream keeps its
// file alive, a frame getter keeps its stream alive), the stream information record comes from
// the file's own stream header, and each video stream keeps its demuxer, decoder and cache of
// decoded pictures open for its life so that stepping through frames either way costs about one
// decode per frame. A stream's frames are decoded one request at a time, from any thread.

#include <memory>
#include <mutex>

#include "platform/avifile/AviFile.h"
#include "platform/avifile/HandleSet.h"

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

  struct File;
  struct Stream;
  struct Getter;

private:
  File* FileOf(PAVIFILE p) const { return files_.Find(p); }
  Stream* StreamOf(PAVISTREAM p) const { return streams_.Find(p); }
  Getter* GetterOf(PGETFRAME p) const { return getters_.Find(p); }
  ULONG ReleaseFile(File* f);
  ULONG ReleaseStream(Stream* s);

  int uses_ = 0;
  HandleSet<File> files_;
  HandleSet<Stream> streams_;
  HandleSet<Getter> getters_;
};
