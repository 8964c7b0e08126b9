#pragma once
// The reasons an open fails, in French: the window's message and the command line's say the same.

#include "video/OpenFailure.h"

// The reason in UTF-8, as "Impossible d'ouvrir « NAME » : REASON" ends. None, which no failed open
// gives, reads as a file the service does not read.
const char* OpenFailureReasonText(TOpenFailure Why);
