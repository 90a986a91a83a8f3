/*
 * Defines the process-wide flag that UnwindScope objects save, set and restore.
 */
#include "TLibCommon/StreamError.h"

bool StreamError::s_unwinding = false;
