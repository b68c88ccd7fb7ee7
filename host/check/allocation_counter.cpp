/*
 * Replaces malloc, free and their kin with versions that bump thread-local counters and pass the
 * call on to the C library's __libc_ functions. startCountingAllocations zeroes the count and
 * turns counting on for the calling thread; stopCountingAllocations turns it off and answers the
 * tally. In sanitizer builds none of the replacements are built, and the three functions report
 * counting unavailable and count nothing.
 */
#include "host/check/allocation_counter.h"

#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC's macros cover address and thread sanitizer; the __has_feature branch, which Clang has, also
// covers memory sanitizer.
#define ORVANE_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define ORVANE_SANITIZED_ALLOCATOR 1
#endif
#endif

namespace orvane::check {

namespace {

// Static thread-local storage of the executable: reading it allocates nothing.
thread_local bool tCounting = false;
// thread_local, so each thread counts only its own calls, and other threads never touch the audio
// thread's count.
thread_local AllocationCount tCount;

}  // namespace

#if defined(ORVANE_SANITIZED_ALLOCATOR)

bool allocationCountingAvailable() { return false; }
void startCountingAllocations() {}
AllocationCount stopCountingAllocations() { return {}; }

#else

bool allocationCountingAvailable() { return true; }

void startCountingAllocations() {
    tCount = {};
    tCounting = true;
}

// Counting is switched off before the tally is read, so nothing the caller does after stopping is
// counted.
AllocationCount stopCountingAllocations() {
    tCounting = false;
    return tCount;
}

namespace {

inline void countAllocation() {
    if (tCounting) ++tCount.allocations;
}

inline void countFree(const void* pointer) {
    if (tCounting && pointer != nullptr) ++tCount.frees;
}

}  // namespace

#endif

}  // namespace orvane::check

#if !defined(ORVANE_SANITIZED_ALLOCATOR)

// The C library's own entry points, which glibc exports for this purpose.
extern "C" {
void* __libc_malloc(size_t size);
void __libc_free(void* pointer);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);

void* malloc(size_t size) {
    orvane::check::countAllocation();
    return __libc_malloc(size);
}

void free(void* pointer) {
    orvane::check::countFree(pointer);
    __libc_free(pointer);
}

void* calloc(size_t count, size_t size) {
    orvane::check::countAllocation();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) {
    // Each realloc counts as one allocation whatever its arguments, and the old block it releases
    // is not counted as a free.
    orvane::check::countAllocation();
    return __libc_realloc(pointer, size);
}

void* memalign(size_t alignment, size_t size) {
    orvane::check::countAllocation();
    return __libc_memalign(alignment, size);
}

// Served by memalign, since no __libc_ entry for aligned_alloc is declared here.
void* aligned_alloc(size_t alignment, size_t size) {
    orvane::check::countAllocation();
    return __libc_memalign(alignment, size);
}

void* valloc(size_t size) {
    orvane::check::countAllocation();
    return __libc_valloc(size);
}

int posix_memalign(void** result, size_t alignment, size_t size) {
    // A bad alignment is rejected before counting, so an EINVAL call is not an allocation.
    // Example: for alignment 24, 24 & 23 is 16, which is not 0, so the answer is EINVAL.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    orvane::check::countAllocation();
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr) return ENOMEM;
    *result = pointer;
    return 0;
}
}

#endif
