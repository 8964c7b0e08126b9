#pragma once
// Work over the rows of a picture shared out in bands between the calling thread and threads kept
// for the process. A band goes to whichever thread is free first, and the calling thread works
// through them too: on a machine busy with other work, a thread that is slow to be scheduled
// holds up no more than the band it took, and no thread is started for each picture.

#include <functional>

// Runs work(from, to) over every band [from, to) of rows 0..rows (bandRows rows each, the last
// perhaps fewer), on the calling thread and up to threads - 1 helpers, and returns once every band
// is done. work runs on several threads at once.
void ForRowBands(int rows, int bandRows, int threads, const std::function<void(int from, int to)>& work);
