#pragma once
// What the program sets up in its own process before the window starts.

// Ignores SIGXFSZ, so that a write over the file-size limit (ulimit -f) fails with EFBIG and the
// save reports it and cleans up, instead of the signal ending the program.
void PrepareProcess();
