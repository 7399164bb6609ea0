// Compiling a stretch of a file for an instruction set beyond the baseline: every function
// defined between ZU_TARGET_BEGIN_* and ZU_TARGET_END may use it, and this is the only way
// the library enables one. Such functions run only after simd::has() said the processor
// has the set, or from a table of simd::level() or above. Project headers with inline functions
// are included before the stretch, so that no copy of them needs the set.
#pragma once

#if defined(__clang__)
#define ZU_TARGET_BEGIN_AVX512 \
    _Pragma("clang attribute push (__attribute__((target(\"avx2,avx512f,avx512bw,avx512vl,avx512vnni\"))), apply_to = function)")
#define ZU_TARGET_BEGIN_AVX2 \
    _Pragma("clang attribute push (__attribute__((target(\"avx2\"))), apply_to = function)")
#define ZU_TARGET_BEGIN_SSE41 \
    _Pragma("clang attribute push (__attribute__((target(\"sse4.1\"))), apply_to = function)")
#define ZU_TARGET_BEGIN_SSSE3 \
    _Pragma("clang attribute push (__attribute__((target(\"ssse3\"))), apply_to = function)")
#define ZU_TARGET_END _Pragma("clang attribute pop")
#else
#define ZU_TARGET_BEGIN_AVX512 \
    _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,avx512f,avx512bw,avx512vl,avx512vnni\")")
#define ZU_TARGET_BEGIN_AVX2 _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define ZU_TARGET_BEGIN_SSE41 _Pragma("GCC push_options") _Pragma("GCC target(\"sse4.1\")")
#define ZU_TARGET_BEGIN_SSSE3 _Pragma("GCC push_options") _Pragma("GCC target(\"ssse3\")")
#define ZU_TARGET_END _Pragma("GCC pop_options")
#endif
