#pragma once
// How sharp a frame is, from its brightness at a small size: the variance of the Laplacian (the
// usual focus measure), which blur, camera shake and motion blur bring down.

#include <cstdint>

// The size of the brightness picture a frame of Width x Height is measured on: its own size, or
// at most 480 pixels wide at its proportions, so that measuring stays cheap beside decoding.
void SharpnessSize(int Width, int Height, int& SmallWidth, int& SmallHeight);

// The variance of the 4-neighbour Laplacian over the picture's inner pixels (Width x Height
// bytes, row by row); 0 for a picture smaller than 3 x 3 or wider than 2000 pixels.
double LaplacianVariance(const uint8_t* Luma, int Width, int Height);
