// Real-time safety: what processReplacing asks of the allocator, counted on
// the audio thread while it runs.

#include "host/check/allocation_counter.h"
#include "host/check/battery.h"
#include "host/check/support.h"
#include "host/common/text.h"

namespace orvane::check {

namespace {

// With no allocation counting the check skips at once, before any plug-in is loaded.
std::string checkAllocations(const std::string& path) {
    if (!allocationCountingAvailable())
        skip("this orvane is built with a sanitizer, whose runtime owns the allocator");
    Subject subject(path);
    subject.requireProcessable();
    AEffect* effect = subject.open();
    // The instance is closed before skipping.
    if (effect->processReplacing == nullptr) {
        Subject::close(effect);
        skip("the plug-in offers no processReplacing");
    }
    Subject::start(effect);
    // Two seconds of noise; every 16 blocks all parameters move to new
    // random values (between blocks, as a host's automation does).
    constexpr int kBlocks = 172;
    // One block of noise, copied into the input buffers once and reused for every call.
    const Channels input = noiseChannels(subject.inputs(), kBlock, 181);
    Buffers in(subject.inputs(), kBlock);
    Buffers out(subject.outputs(), kBlock);
    in.copyFrom(input, 0, kBlock);
    Xorshift32 random(mixedSeed(runOptions().seed));
    AllocationCount total;
    int firstCall = 0;
    for (int block = 0; block < kBlocks; ++block) {
        // Before blocks 16, 32, …, 160: ten parameter changes in 172 calls.
        if (block % 16 == 15) {
            step("setParameter of every parameter between blocks");
            for (int32_t i = 0; i < effect->numParams; ++i)
                effect->setParameter(effect, i, unitValue(random));
        }
        step(format("processReplacing, block %d of %d, counting allocations", block + 1, kBlocks));
        sendBlock(kBlock);
        // Only the processReplacing call is counted; the report lines and setParameter calls fall
        // outside the window.
        startCountingAllocations();
        effect->processReplacing(effect, in.pointers(), out.pointers(), kBlock);
        const AllocationCount count = stopCountingAllocations();
        // firstCall is 1-based and 0 while no call has allocated or freed.
        if (firstCall == 0 && count.allocations + count.frees > 0) firstCall = block + 1;
        total.allocations += count.allocations;
        total.frees += count.frees;
    }
    Subject::stop(effect);
    Subject::close(effect);
    // Allocations and frees alike are counted: either one alone is enough to warn, or to fail with
    // --strict.
    if (total.allocations + total.frees > 0) {
        warnOrFailWhenStrict(
            format("processReplacing allocated %ld times and freed %ld times in %d calls, the "
                   "first in call %d (the audio thread must not wait for the allocator)",
                   total.allocations, total.frees, kBlocks, firstCall));
        return format("%ld allocations and %ld frees in %d calls", total.allocations, total.frees,
                      kBlocks);
    }
    return format("no allocation or free in %d calls, parameters moving every 16", kBlocks);
}

}  // namespace

std::vector<Check> realtimeChecks() {
    return {
        {"allocations",
         "processReplacing neither allocates nor frees memory (a warning; a failure with "
         "--strict)",
         false, checkAllocations},
    };
}

}  // namespace orvane::check
