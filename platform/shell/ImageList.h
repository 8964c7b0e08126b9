#pragma once
#include <QIcon>
#include <QPixmap>
#include <vector>

// A list of pictures of one size, addressed by index from 0. The list the shell keeps of small
// file icons is one; an image list of a window either holds pictures of its own or is attached to
// such a list through its handle.
class TImageListHandle
{
public:
  virtual ~TImageListHandle() = default;
  virtual int Count() const = 0;
  // The picture at index, or a null pixmap for an index outside the list.
  virtual QPixmap Image(int index) const = 0;
};

class TImageList
{
public:
  TImageList(int width, int height);
  ~TImageList();
  TImageList(const TImageList&) = delete;
  TImageList& operator=(const TImageList&) = delete;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }

  // Appends a picture of the list's own (scaled to the list's size when it differs).
  void Add(const QPixmap& picture);

  // Attaches the list to another list's pictures; the pictures of its own are dropped. With
  // ShareImages on, the handle is not destroyed with this list; with it off, this list owns it.
  void SetHandle(TImageListHandle* handle);
  TImageListHandle* Handle() const { return FHandle; }
  bool ShareImages = false;

  int Count() const;
  // The picture at index, or a null pixmap for an index outside the list.
  QPixmap GetImage(int index) const;
  // The picture at index as an icon object, or a null icon.
  QIcon GetIcon(int index) const;

private:
  int FWidth;
  int FHeight;
  std::vector<QPixmap> FOwn;
  TImageListHandle* FHandle = nullptr;
};
