#include "export/SaveBitmapAs.h"

bool SaveBitmapAs(const std::string&, const QImage&) { return false; }
