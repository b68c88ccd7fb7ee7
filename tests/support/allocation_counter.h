// Counts heap allocations in the test binary that defines it and in every
// library it loads: allocation_counter.cpp replaces the global operator new
// and delete (every variant) and, where no sanitizer owns the C allocator,
// malloc, calloc, realloc and the aligned allocators. Link it into a test
// binary of its own and export its symbols (ENABLE_EXPORTS) so that a library
// opened with dlopen binds to these definitions too.
#pragma once

#include <cstddef>

namespace allocation_counter {

// True when the C allocation functions are counted as well as operator new;
// false in builds with AddressSanitizer or ThreadSanitizer, whose runtime
// provides malloc itself.
bool countsMalloc();

// Starts counting from zero, on every thread.
void start();

// Stops counting and answers the number of allocations since start().
std::size_t stop();

}  // namespace allocation_counter
