#pragma once
#include <QImage>

// The About window's banner: 411 x 77 pixels, white, with a band of dithered blues along its
// bottom five rows, darkest (1, 55, 85) at both ends and lightest (158, 192, 218) in the middle.
QImage MakeAboutBanner();
