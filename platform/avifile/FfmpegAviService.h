#pragma once
// The AVI service on FFmpeg: files and streams are reference-counted objects (a stream keeps its
// file alive, a frame getter keeps its stream alive), the stream information record comes from
// the file's own stream header, and each video stream keeps its demuxer, decoder and cache of
// decoded pictures open for its life so that stepping through frames either way costs about one
// decode per frame. A stream's frames are decoded one request at a time, from any thread.

#include <memory>
#include <mutex>
#include <unordered_set>

#include "platform/avifile/AviFile.h"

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
  File* FileOf(PAVIFILE p) const;
  Stream* StreamOf(PAVISTREAM p) const;
  Getter* GetterOf(PGETFRAME p) const;
  ULONG ReleaseFile(File* f);
  ULONG ReleaseStream(Stream* s);

  int uses_ = 0;
  // Guards the handle sets: frames may be decoded on one thread while another opens files.
  mutable std::mutex handles_;
  // Handles handed out and not yet freed: a stale or foreign handle is refused, not followed.
  std::unordered_set<const void*> files_;
  std::unordered_set<const void*> streams_;
  std::unordered_set<const void*> getters_;
};
