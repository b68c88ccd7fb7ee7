// Parameter texts and the set/get round trip.

#include <cmath>
#include <cstring>

#include "host/check_battery.h"
#include "host/check_support.h"
#include "host/text.h"
#include "host/vst2_host.h"

namespace orvane::check {

namespace {

// Larger than every kind's failBytes (256 at most), so strnlen can measure a text that runs past
// its limit.
constexpr size_t kTextBuffer = 512;  // what this host hands out
constexpr char kFill = 0x55;         // 'U': what an untouched buffer holds

struct TextKind {
    const char* what;   // "parameter name"
    size_t warnLength;  // characters hosts must allow; longer ones are a warning
    size_t failBytes;   // no terminator within this many bytes is a failure
};

// Each kind pairs a warning length with a hard limit. For an effect name, 40 characters gives a
// warning, and 300 bytes with no terminator gives a failure.
constexpr TextKind kName = {"parameter name", vst2::kMaxParameterText, 64};
constexpr TextKind kLabel = {"parameter label", vst2::kMaxParameterText, 64};
constexpr TextKind kDisplay = {"parameter display text", vst2::kMaxParameterText, 64};
constexpr TextKind kProgram = {"program name", vst2::kMaxProgramName, 64};
constexpr TextKind kEffectName = {"effect name", 32, 256};
constexpr TextKind kVendor = {"vendor string", 64, 256};
constexpr TextKind kProduct = {"product string", 64, 256};

struct TextFindings {
    Findings unterminated{"texts not terminated within their limit"};
    // The order is fixed: the slot argument of judgeText indexes this array, 0 for names through 6
    // for product strings, and the phrases must match the kinds above.
    Findings longer[7] = {Findings("parameter names longer than 8 characters"),
                          Findings("parameter labels longer than 8 characters"),
                          Findings("parameter display texts longer than 8 characters"),
                          Findings("program names longer than 24 characters"),
                          Findings("effect names longer than 32 characters"),
                          Findings("vendor strings longer than 64 characters"),
                          Findings("product strings longer than 64 characters")};
};

// Asks for one text into a buffer filled with kFill and judges its length. A
// buffer left untouched counts as an empty text (hosts clear theirs).
void judgeText(AEffect* effect, int32_t opcode, int32_t index, const TextKind& kind, int slot,
               const std::string& where, TextFindings& findings) {
    char buffer[kTextBuffer];
    std::memset(buffer, kFill, sizeof buffer);
    step(std::string(kind.what) + " " + where);
    Subject::dispatch(effect, opcode, index, 0, buffer);
    // Counts the leading bytes still holding kFill. Only a buffer in which all 512 are unchanged
    // is taken as untouched.
    size_t untouched = 0;
    while (untouched < sizeof buffer && buffer[untouched] == kFill) ++untouched;
    if (untouched == sizeof buffer) return;
    // The length is capped at the buffer size, so a text with no terminator measures 512, which is
    // at least any failBytes and is reported as unterminated.
    const size_t length = strnlen(buffer, sizeof buffer);
    // A text over its hard limit is reported only as unterminated, never also as too long.
    if (length >= kind.failBytes) {
        findings.unterminated.add(
            format("%s %s (no terminator in %zu bytes)", kind.what, where.c_str(), kind.failBytes));
    } else if (length > kind.warnLength) {
        findings.longer[slot].add(
            format("%s '%s' (%zu)", where.c_str(), std::string(buffer, length).c_str(), length));
    }
}

}  // namespace

std::string checkTexts(const std::string& path) {
    Subject subject(path);
    AEffect* effect = subject.open();
    TextFindings findings;
    const int32_t params = effect->numParams;
    for (int32_t i = 0; i < params; ++i) {
        const std::string where = std::to_string(i);
        judgeText(effect, effGetParamName, i, kName, 0, where, findings);
        judgeText(effect, effGetParamLabel, i, kLabel, 1, where, findings);
        judgeText(effect, effGetParamDisplay, i, kDisplay, 2, where, findings);
        // The value read here is set back after the three tries, so the sweep of one parameter
        // does not change the state the next one is judged in.
        const float initial = effect->getParameter(effect, i);
        for (float value : {0.0f, 0.5f, 1.0f}) {
            effect->setParameter(effect, i, value);
            judgeText(effect, effGetParamDisplay, i, kDisplay, 2, format("%d at %g", i, value),
                      findings);
        }
        effect->setParameter(effect, i, initial);
    }
    judgeText(effect, effGetProgramName, 0, kProgram, 3, "(current)", findings);
    // Indexed program names are asked for at most 128 programs, however many the record declares.
    for (int32_t p = 0; p < std::min(effect->numPrograms, 128); ++p) {
        judgeText(effect, 29 /* effGetProgramNameIndexed */, p, kProgram, 3, std::to_string(p),
                  findings);
    }
    judgeText(effect, effGetEffectName, 0, kEffectName, 4, "", findings);
    judgeText(effect, effGetVendorString, 0, kVendor, 5, "", findings);
    judgeText(effect, effGetProductString, 0, kProduct, 6, "", findings);
    Subject::close(effect);

    // Length warnings go to the parent first; a later fail still throws after them, so both reach
    // the report.
    for (const Findings& longer : findings.longer) {
        if (!longer.empty()) warn(longer.line() + " (many hosts give more room)");
    }
    if (!findings.unterminated.empty()) fail(findings.unterminated.line());
    return format(
        "%d parameters: name, label and display at 4 values each; program and effect names",
        params);
}

std::string checkRoundTrip(const std::string& path) {
    Subject subject(path);
    AEffect* effect = subject.open();
    const int32_t params = effect->numParams;
    Findings outside("parameters whose initial value is outside [0, 1]");
    for (int32_t i = 0; i < params; ++i) {
        const float value = effect->getParameter(effect, i);
        // The negated test also catches NaN, which fails both comparisons.
        if (!(value >= 0.0f && value <= 1.0f))
            outside.add(format("%d (%g)", i, static_cast<double>(value)));
    }
    Findings wrong("parameters that do not read back 0 or 1");
    Findings stepped("parameters that read back 0.5 as another value");
    constexpr float kTolerance = 1e-4f;
    // For each value, every parameter is tried in turn, so this makes 3 × params × params
    // setParameter calls.
    for (float value : {0.0f, 0.5f, 1.0f}) {
        for (int32_t p = 0; p < params; ++p) {
            // Every other parameter first, so that one parameter bounded by
            // another (Orvane's Min by its Max) can take the value too.
            step(format("setParameter, all at %g, then %d", static_cast<double>(value), p));
            for (int32_t q = 0; q < params; ++q) {
                if (q != p) effect->setParameter(effect, q, value);
            }
            effect->setParameter(effect, p, value);
            const float got = effect->getParameter(effect, p);
            if (std::isfinite(got) && std::fabs(got - value) <= kTolerance) continue;
            const std::string example = format(
                "%d set to %g reads %g", p, static_cast<double>(value), static_cast<double>(got));
            // Only a finite wrong reading at 0.5 is taken as a stepped value and warned. Wrong
            // readings at 0 or 1, and a non-finite reading at any value, fail. Example: 0.5
            // reading 0.48 warns; 1 reading 0.9 fails.
            if (value == 0.5f && std::isfinite(got)) {
                stepped.add(example);
            } else {
                wrong.add(example);
            }
        }
    }
    Subject::close(effect);
    if (!outside.empty()) warn(outside.line());
    if (!stepped.empty()) warn(stepped.line() + " (stepped values?)");
    if (!wrong.empty()) fail(wrong.line());
    return format("%d parameters at 0, 0.5 and 1", params);
}

}  // namespace orvane::check
