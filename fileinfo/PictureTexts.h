#pragma once
// The texts that describe how a stream's pictures are shown, one a line after the summary in
// stillcut-export --info.

#include <functional>
#include <string>

#include "engine/picture/StreamPicture.h"

// "853x480": the size the pictures are shown at, turned and at their display aspect.
std::string DisplaySizeText(const TStreamPicture& Picture);
// "rotation : 90°": the clockwise turn that makes the stored picture upright (0, 90, 180 or
// 270), followed by ", miroir" when it is flipped left to right first.
std::string RotationText(const TStreamPicture& Picture);
// "progressif", "entrelacé (trame haute d'abord)" or "entrelacé (trame basse d'abord)".
std::string FieldOrderText(const TStreamPicture& Picture);

// Hands Write, in this order, the display size, the rotation, the colour description
// ("BT.2020 PQ 10 bits") and the field order.
void ForEachPictureText(const TStreamPicture& Picture, const std::function<void(const std::string& Text)>& Write);
