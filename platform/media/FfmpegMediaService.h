#pragma once
// The video service for every container other than AVI that libavformat reads (MP4, MOV,
// Matroska, WebM, MPEG-TS, MPEG-PS, ASF, FLV, Ogg, ...), behind the same operations as the AVI
// service. The format is recognised by the file's content alone. A file's streams are the
// container's streams in its order, attached pictures (cover art) left out; a file without any
// video stream is refused. A video stream's record comes from the container: the coded picture
// size, the average frame rate as an exact fraction, the number of pictures a full decode
// presents and the largest packet.

#include <mutex>

#include "platform/avifile/AviFile.h"
#include "platform/avifile/HandleSet.h"

class FfmpegMediaService final : public IAviService
{
public:
  FfmpegMediaService();
  ~FfmpegMediaService() override;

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

  // Whether h is a file, stream or getter handle this service handed out and has not freed.
  bool Owns(const void* h) const;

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
