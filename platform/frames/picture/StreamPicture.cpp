#include "platform/frames/picture/StreamPicture.h"
