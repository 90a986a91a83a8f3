#include "TDecGlobals.h"

bool g_pictureHashMismatch = false;
