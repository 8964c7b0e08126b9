/*
 * Turns a stream's picture record into short French texts and hands them to the caller's function
 * one at a time, each written before the next is made.
 */
#include "fileinfo/PictureTexts.h"

std::string DisplaySizeText(const TStreamPicture& Picture)
{
  return std::to_string(Picture.DisplayWidth) + "x" + std::to_string(Picture.DisplayHeight);
}

std::string RotationText(const TStreamPicture& Picture)
{
  return "rotation : " + std::to_string(Picture.Rotation) + "°" + (Picture.Mirrored ? ", miroir" : "");
}

std::string FieldOrderText(const TStreamPicture& Picture)
{
  switch (Picture.Fields) {
  case TFieldOrder::TopFirst: return "entrelacé (trame haute d'abord)";
  case TFieldOrder::BottomFirst: return "entrelacé (trame basse d'abord)";
  case TFieldOrder::Progressive: break;
  }
  // Progressive breaks out of the switch, so it and a value outside the enumerators both end here.
  return "progressif";
}

void ForEachPictureText(const TStreamPicture& Picture, const std::function<void(const std::string& Text)>& Write)
{
  Write(DisplaySizeText(Picture));
  Write(RotationText(Picture));
  Write(ColourDescription(Picture));
  Write(FieldOrderText(Picture));
}
