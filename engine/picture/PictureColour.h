#pragma once
// What the red, green and blue values of a picture stand for, in the code points of ITU-T H.273
// (FFmpeg's AVColorPrimaries and AVColorTransferCharacteristic share its numbers), carried in the
// picture's own text so that its copies, format conversions and scaled copies keep it. Pictures
// made for the screen carry none: they are sRGB, as every viewer takes an unmarked picture.

#include <QImage>

struct TPictureColour
{
  static constexpr int kUnspecified = 2; // H.273's "unspecified", for primaries and transfer alike
  int Primaries = kUnspecified;
  int Transfer = kUnspecified;

  bool Known() const { return Primaries != kUnspecified && Transfer != kUnspecified; }
  bool operator==(const TPictureColour&) const = default;
};

// Marks Picture with Colour; a colour that is not Known clears the mark.
void SetPictureColour(QImage& Picture, const TPictureColour& Colour);

// Picture's mark; not Known when it has none.
TPictureColour PictureColourOf(const QImage& Picture);
