// Counts what the calling thread asks of the C allocator (malloc, free and
// their kin, and so operator new and delete) while counting is on. orvane
// defines the allocator's entry points itself and passes every call on to the
// C library, so the plug-in's calls are seen too. Not in sanitizer builds,
// whose runtimes own the allocator.
#pragma once

namespace orvane::check {

struct AllocationCount {
    long allocations = 0;  // malloc, calloc, realloc, the aligned ones
    long frees = 0;        // free of a pointer that is not null
};

bool allocationCountingAvailable();
// On the calling thread only: the audio thread of a check.
void startCountingAllocations();
AllocationCount stopCountingAllocations();

}  // namespace orvane::check
