// Replacements of the global allocation functions that count while counting
// is on. Every replacement takes its memory from the C library's allocator
// and every deallocation gives it back there, so memory from any of them may
// be released through any other that a program pairs with it.

#include "tests/support/allocation_counter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVANE_SANITIZER_OWNS_MALLOC 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVANE_SANITIZER_OWNS_MALLOC 1
#endif

namespace {

std::atomic<bool> counting{false};
std::atomic<std::size_t> allocations{0};

void note() {
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace

#ifndef ORVANE_SANITIZER_OWNS_MALLOC

// glibc's own entry points to its allocator, which a program that replaces
// malloc may call (glibc documents replacing malloc this way).
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {
void* rawAllocate(std::size_t size) { return __libc_malloc(size); }
void* rawAllocateAligned(std::size_t alignment, std::size_t size) {
    return __libc_memalign(alignment, size);
}
void rawFree(void* pointer) { __libc_free(pointer); }

bool isPowerOfTwo(std::size_t value) { return value != 0 && (value & (value - 1)) == 0; }
}  // namespace

extern "C" {

void* malloc(std::size_t size) {
    note();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    note();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size) {
    note();
    return __libc_realloc(pointer, size);
}

void free(void* pointer) { __libc_free(pointer); }

void* memalign(std::size_t alignment, std::size_t size) {
    note();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    note();
    if (!isPowerOfTwo(alignment)) {
        errno = EINVAL;
        return nullptr;
    }
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    note();
    if (!isPowerOfTwo(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr) return ENOMEM;
    *result = pointer;
    return 0;
}

}  // extern "C"

#else  // the sanitizer's runtime owns malloc: count operator new only

namespace {
void* rawAllocate(std::size_t size) { return std::malloc(size); }
void* rawAllocateAligned(std::size_t alignment, std::size_t size) {
    // aligned_alloc wants a size that is a multiple of the alignment.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}
void rawFree(void* pointer) { std::free(pointer); }
}  // namespace

#endif

namespace {

void* allocate(std::size_t size) {
    note();
    return rawAllocate(size != 0 ? size : 1);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    note();
    return rawAllocateAligned(static_cast<std::size_t>(alignment), size != 0 ? size : 1);
}

}  // namespace

namespace allocation_counter {

bool countsMalloc() {
#ifdef ORVANE_SANITIZER_OWNS_MALLOC
    return false;
#else
    return true;
#endif
}

void start() {
    allocations.store(0, std::memory_order_relaxed);
    counting.store(true, std::memory_order_seq_cst);
}

std::size_t stop() {
    counting.store(false, std::memory_order_seq_cst);
    return allocations.load(std::memory_order_relaxed);
}

}  // namespace allocation_counter

// The throwing forms throw as the standard ones do, so a program that relies
// on bad_alloc sees no difference.
void* operator new(std::size_t size) {
    if (void* pointer = allocate(size)) return pointer;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    if (void* pointer = allocateAligned(size, alignment)) return pointer;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return operator new(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(size, alignment);
}

void operator delete(void* pointer) noexcept { rawFree(pointer); }
void operator delete[](void* pointer) noexcept { rawFree(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { rawFree(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { rawFree(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { rawFree(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { rawFree(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { rawFree(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { rawFree(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { rawFree(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { rawFree(pointer); }
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
    rawFree(pointer);
}
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
    rawFree(pointer);
}
