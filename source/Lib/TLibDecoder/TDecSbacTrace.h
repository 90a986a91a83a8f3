// Syntax-element trace of the CABAC parser for debugging: build with
// -DVENTRIX_TRACE_SYNTAX=1 to print every decoded coding-unit and residual value on
// standard error.
#pragma once

#include <cstdio>

#ifndef VENTRIX_TRACE_SYNTAX
#define VENTRIX_TRACE_SYNTAX 0
#endif
#if VENTRIX_TRACE_SYNTAX
#define TRACE_SE(name, value) std::fprintf(stderr, "%-36s %lld\n", name, static_cast<long long>(value))
#else
#define TRACE_SE(name, value) \
  do {                        \
  } while (0)
#endif
