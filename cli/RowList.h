#pragma once
// The lists of rows that stillcut-export's -f takes: "all", numbers and ranges.

#include <cstdint>
#include <string>
#include <vector>

// Reads a list of rows as the list numbers them (1 is "Image1"): "all", or numbers and ranges
// "A-B" separated by commas ("5", "1,5,9", "10-20", "1-3,8"). Rows gets the rows (from 0) in
// ascending order, each once. False, with the French reason in Error, for text that is no such
// list or names a row outside 1..Count.
bool ParseRowList(const std::string& Text, int32_t Count, std::vector<int32_t>& Rows, std::string& Error);

// True when Text is such a list for a video long enough; false with the French reason otherwise
// (a list that is none, or names row 0). Lets a caller refuse the list before reading the video.
bool RowListIsWellFormed(const std::string& Text, std::string& Error);
