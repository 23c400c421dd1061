// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// PHONARA_CPU_CLONES before a function's definition builds it twice, for AVX2
// and for any x86-64, and picks one when the program starts. GCC only: clang
// 14 names the clones so that calls from other files miss the dispatcher, and
// there the plain build stays (same results, without the wider vectors). Not
// under ThreadSanitizer either: the dispatcher runs before its runtime is up.

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define PHONARA_CPU_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PHONARA_CPU_CLONES
#endif
