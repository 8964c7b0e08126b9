/*
 * Ties one handle of the service to one object: a move hands the handle on and leaves its source
 * empty, so each handle is closed once.
 */
#include "video/FrameGetter.h"

#include <utility>

namespace {

PGETFRAME OpenGetter(TVideoStream Stream, TGetterKind Kind)
{
  switch (Kind) {
  case TGetterKind::Stream: return AVIStreamGetFrameOpen(Stream, nullptr);
  case TGetterKind::Own: return AVIStreamGetFrameOpenOwn(Stream);
  case TGetterKind::Spare: return AVIStreamGetFrameOpenSpare(Stream);
  case TGetterKind::Rough: return AVIStreamGetFrameOpenRough(Stream);
  }
  return nullptr;
}

} // namespace

TFrameGetter::TFrameGetter(TVideoStream Stream, TGetterKind Kind)
    : FGetter(OpenGetter(Stream, Kind))
{
}

TFrameGetter::~TFrameGetter()
{
  Close();
}

TFrameGetter::TFrameGetter(TFrameGetter&& Other) noexcept : FGetter(std::exchange(Other.FGetter, nullptr)) {}

TFrameGetter& TFrameGetter::operator=(TFrameGetter&& Other) noexcept
{
  // Without this test, moving a getter onto itself would close its handle and leave it empty.
  if (this != &Other) {
    Close();
    FGetter = std::exchange(Other.FGetter, nullptr);
  }
  return *this;
}

void TFrameGetter::SetOptions(const TPictureOptions& Options)
{
  if (FGetter)
    AVIStreamGetFrameSetOptions(FGetter, Options);
}

void TFrameGetter::Close()
{
  // The member is cleared before the service is called, so a second Close does nothing.
  if (FGetter)
    AVIStreamGetFrameClose(std::exchange(FGetter, nullptr));
}
