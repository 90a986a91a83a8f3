#include "TDecGlobals.h"

bool g_pictureHashMismatch = false;
int g_prevTid0Poc = 0;
