#pragma once

// SSE2 where the target has it (every x86-64 build, the Windows one included); the
// kernels that use it keep a plain loop for other targets.
#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define SORNAVE_SSE2 1
#else
#define SORNAVE_SSE2 0
#endif
