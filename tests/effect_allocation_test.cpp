// An instance whose memory cannot be had is not handed out: the entry answers
// null, nothing processes on a missing delay line, and nothing leaks (the
// sanitizer build's leak check would report it).

#include <gtest/gtest.h>

#include <new>

#include "formats/engine_driver.h"
#include "framework/effect_base.h"
#include "framework/plugin_entry.h"

namespace {

// Counts down the nothrow allocations to let through; at zero the next one
// fails. Negative: every allocation succeeds.
int allowedAllocations = -1;

void* allocateUnlessExhausted(std::size_t size, bool array) noexcept {
    if (allowedAllocations == 0) return nullptr;
    if (allowedAllocations > 0) --allowedAllocations;
    try {
        return array ? ::operator new[](size) : ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocateUnlessExhausted(size, false);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateUnlessExhausted(size, true);
}

namespace {

TEST(EffectConstruction, FailedAllocationsLeaveNoInstance) {
    // The instance, then delay line 0, then delay line 1.
    for (int failing : {0, 1, 2}) {
        SCOPED_TRACE(failing);
        allowedAllocations = failing;
        EffectBase* effect = createEffectInstance(nullptr);
        allowedAllocations = -1;
        EXPECT_EQ(effect, nullptr);
    }
    EffectBase* effect = createEffectInstance(nullptr);
    ASSERT_NE(effect, nullptr);
    AEffect* record = effect->getRecord();
    EXPECT_EQ(record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f), 1);
}

TEST(EngineDriverConstruction, FailedAllocationsLeaveNoDriver) {
    // The engine, its two lines, then the driver itself.
    for (int failing : {0, 1, 2, 3}) {
        SCOPED_TRACE(failing);
        allowedAllocations = failing;
        auto driver = formats::EngineDriver::create(44100.0);
        allowedAllocations = -1;
        EXPECT_EQ(driver, nullptr);
    }
    EXPECT_NE(formats::EngineDriver::create(44100.0), nullptr);
}

}  // namespace
