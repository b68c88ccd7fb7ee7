// The one parameter description: its table read as the formats read it, the
// shown value and its inverse, and the texts a user types in the shown units.
// (The display texts themselves are checked byte for byte through the VST 2
// library in flanger_parameters_test.cpp and against it through CLAP.)

#include "flanger/parameter_description.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/support/unpadded.h"

namespace {

using flanger::kMax;
using flanger::kMin;
using flanger::kNumParams;
using flanger::Parameter;
using testsupport::withoutPadding;

bool parse(Parameter id, const char* typed, double* value) {
    return flanger::parseValueText(id, typed, value);
}

TEST(ParameterDescription, TitlesAndUnitsAreTheVst2TextsWithoutPadding) {
    for (std::int32_t index = 0; index < kNumParams; ++index) {
        const flanger::ParameterDescription& parameter = flanger::kParameters[index];
        SCOPED_TRACE(parameter.title);
        EXPECT_EQ(parameter.title, withoutPadding(parameter.name));
        // Swap's label is its unswapped display text, not a unit.
        EXPECT_EQ(parameter.unit, index == flanger::kSwap ? "" : withoutPadding(parameter.label));
        EXPECT_EQ(parameter.defaultValue, flanger::kDefaultValues[index]);
    }
}

TEST(ParameterDescription, ValueFromShownUndoesShownValue) {
    const float values[] = {0.0f, 0.001f, 0.03f, 0.04f, 0.22f, 0.5f, 0.999f, 1.0f};
    for (std::int32_t index = 0; index < kNumParams; ++index) {
        const auto parameter = static_cast<Parameter>(index);
        for (float value : values) {
            SCOPED_TRACE(testing::Message() << "parameter " << index << " at " << value);
            double back = -1.0;
            ASSERT_TRUE(
                flanger::valueFromShown(parameter, flanger::shownValue(parameter, value), &back));
            EXPECT_NEAR(back, value, 1e-12);
        }
    }
    // The defaults as a user reads them (Hz of the sweep, Hz of the notch).
    EXPECT_NEAR(flanger::shownValue(flanger::kRate, 0.04f), 0.16, 1e-8);
    EXPECT_NEAR(flanger::shownValue(kMin, 0.03f), 44100.0 / 8.68, 1e-3);
    // No turning point shows a notch at 0 Hz or below.
    double value = -1.0;
    EXPECT_FALSE(flanger::valueFromShown(kMax, 0.0, &value));
    EXPECT_FALSE(flanger::valueFromShown(kMin, -5.0, &value));
    EXPECT_EQ(value, -1.0);
}

TEST(ParameterDescription, TextsTypedInTheShownUnitsGiveTheirValues) {
    struct Case {
        Parameter id;
        const char* typed;
        double expected;
    };
    const Case cases[] = {
        {flanger::kRate, "2", 0.5},
        {flanger::kRate, " 1 Hz ", 0.25},
        {flanger::kRate, "+4.0hz", 1.0},
        {flanger::kRate, "40 Hz", 1.0},  // beyond: the end
        {kMin, "44100 Hz", 0.0},
        {kMax, "341.8604", 0.5},
        {flanger::kSwap, "R   L", 1.0},
        {flanger::kSwap, "l r", 0.0},
        {flanger::kSwap, "0.7", 0.7},
        {flanger::kPhase, "90 degrees", 0.5},
        {flanger::kPhase, "-30", 0.0},
        {flanger::kFeedback, "50 %", 0.5},
        {flanger::kFeedback, "12.5%", 0.125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        double value = -1.0;
        ASSERT_TRUE(parse(c.id, c.typed, &value));
        EXPECT_NEAR(value, c.expected, 1e-6);
    }
    const char* junk[] = {"",    "  ",  "abc",   "1.5 kHz", "0.5 Hz Hz",
                          "nan", "inf", "1e999", "0x",      "--1"};
    for (const char* typed : junk) {
        SCOPED_TRACE(typed);
        double value = -1.0;
        EXPECT_FALSE(parse(flanger::kRate, typed, &value));
        EXPECT_EQ(value, -1.0);
    }
    double value = -1.0;
    EXPECT_FALSE(parse(kMax, "0 Hz", &value));             // no delay shows 0 Hz
    EXPECT_FALSE(parse(flanger::kSwap, "0.5 L", &value));  // Swap has no unit
}

}  // namespace
