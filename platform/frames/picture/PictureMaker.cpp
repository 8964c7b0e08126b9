#include "platform/frames/picture/PictureMaker.h"
