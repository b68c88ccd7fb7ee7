// The dispatcher's answers, as a host sees them through the record.

#include <gtest/gtest.h>

#include "tests/support/plugin_host.h"

using testhost::Instance;

namespace {

TEST(Dispatcher, AnswersEveryOpcodeOfTheTable) {
    struct Case {
        std::int32_t opcode;
        std::intptr_t answer;
    };
    // Editor opcodes answer 0: no editor is attached. Unknown opcodes, below
    // 0 or above 22, call nothing and answer 0.
    const Case cases[] = {
        {effOpen, 0},
        {effGetProgram, 0},
        {effGetVu, 0},
        {effSetSampleRate, 0},
        {effSetBlockSize, 0},
        {effEditGetRect, 0},
        {effEditOpen, 0},
        {effEditClose, 0},
        {16, 0},
        {17, 0},
        {18, 0},
        {effEditIdle, 0},
        {20, 0},
        {21, 0},
        {effIdentify, 0x4e764566},
        {23, 0},
        {-1, 0},
        {45, 0},
        {51, 0},
        {80, 0},
        {INT32_MIN, 0},
        {INT32_MAX, 0},
    };
    // A zeroed 64-byte buffer is passed as the pointer argument, so any opcode that writes through
    // it, such as an editor rect, has memory to write to.
    Instance instance;
    char rect[64] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opcode);
        // The index and value arguments are 0 for every case; only the opcode varies.
        EXPECT_EQ(instance.dispatch(c.opcode, 0, 0, rect), c.answer);
    }
}

TEST(Dispatcher, IdentifiesAsNvEf) {
    Instance instance;
    // The expected value packs four characters into the bytes of the answer, from the highest byte
    // down.
    EXPECT_EQ(instance.dispatch(effIdentify),
              static_cast<std::intptr_t>('N') << 24 | 'v' << 16 | 'E' << 8 | 'f');
}

TEST(Dispatcher, SetProgramTestsOnlyTheUpperBound) {
    Instance instance;
    // The program number travels in the value argument; the index is 0 throughout.
    instance.dispatch(effSetProgram, 0, 0);
    EXPECT_EQ(instance.dispatch(effGetProgram), 0);
    instance.dispatch(effSetProgram, 0, 1);  // equal to the one program: ignored
    EXPECT_EQ(instance.dispatch(effGetProgram), 0);
    instance.dispatch(effSetProgram, 0, -1);  // below zero is not checked
    EXPECT_EQ(instance.dispatch(effGetProgram), -1);
}

TEST(Dispatcher, CloseAnswersOne) {
    Instance instance;
    EXPECT_EQ(instance.close(), 1);
}

TEST(Dispatcher, TextOpcodesWithANullBufferWriteNothing) {
    Instance instance;
    for (std::int32_t opcode : {effSetProgramName, effGetProgramName, effGetParamLabel,
                                effGetParamDisplay, effGetParamName}) {
        SCOPED_TRACE(opcode);
        // Each text opcode with a null buffer answers 0 without writing.
        EXPECT_EQ(instance.dispatch(opcode, 0, 0, nullptr), 0);
    }
    // The program name reads back unchanged, so effSetProgramName with a null buffer did not clear
    // it.
    EXPECT_EQ(instance.text(effGetProgramName), "Default");
}

}  // namespace
