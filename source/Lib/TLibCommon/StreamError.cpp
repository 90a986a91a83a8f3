#include "StreamError.h"

bool StreamError::s_unwinding = false;
