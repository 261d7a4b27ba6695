#pragma once
// ZAVRO_TARGET_CLONES: builds a hot sample loop for AVX2 as well as the baseline, the loader picking
// one per process (an ifunc). Sanitizer runtimes are not ready when ifunc resolvers run, so
// sanitized builds get the baseline only.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZAVRO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define ZAVRO_SANITIZED 1
#endif
#endif

#if defined(__x86_64__) && !defined(ZAVRO_SANITIZED)
#define ZAVRO_TARGET_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZAVRO_TARGET_CLONES
#endif
