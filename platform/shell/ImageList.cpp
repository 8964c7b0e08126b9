/*
 * Serves pictures by index from one of two sources: while a handle is attached, counts and lookups
 * go to it; otherwise they use the list's own pictures, which Add brings to the list's size.
 */
#include "platform/shell/ImageList.h"

TImageList::TImageList(int width, int height) : FWidth(width), FHeight(height) {}

TImageList::~TImageList()
{
  if (FHandle && !ShareImages)
    delete FHandle;
}

void TImageList::Add(const QPixmap& picture)
{
  if (picture.width() == FWidth && picture.height() == FHeight)
    FOwn.push_back(picture);
  else
    FOwn.push_back(picture.scaled(FWidth, FHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void TImageList::SetHandle(TImageListHandle* handle)
{
  // Setting the same handle again must not delete it, because it stays in use.
  if (FHandle && FHandle != handle && !ShareImages)
    delete FHandle;
  FOwn.clear();
  FHandle = handle;
}

int TImageList::Count() const
{
  return FHandle ? FHandle->Count() : static_cast<int>(FOwn.size());
}

QPixmap TImageList::GetImage(int index) const
{
  if (FHandle)
    return FHandle->Image(index);
  if (index < 0 || index >= static_cast<int>(FOwn.size()))
    return {};
  return FOwn[static_cast<size_t>(index)];
}

QIcon TImageList::GetIcon(int index) const
{
  QPixmap picture = GetImage(index);
  return picture.isNull() ? QIcon() : QIcon(picture);
}
