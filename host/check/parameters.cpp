// Parameter texts and the set/get round trip.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/check/battery.h"
#include "host/check/support.h"
#include "host/common/text.h"
#include "host/plugin/vst2_host.h"

namespace orvane::check {

namespace {

// The buffer is far larger than any limit judged here, so an overlong text is measured in full and
// not cut short by the buffer.
constexpr size_t kTextBuffer = 512;  // what this host hands out
constexpr char kFill = 0x55;         // 'U': what an untouched buffer holds

// One kind of text and what it has found: texts longer than the interface
// promises are a warning, texts without a terminator a failure.
struct TextKind {
    // The title of `longer` is built from the kind, for example "effect names longer than 32
    // characters".
    TextKind(const char* what, size_t warnLength, size_t failBytes)
        : what(what),
          warnLength(warnLength),
          failBytes(failBytes),
          longer(format("%ss longer than %zu characters", what, warnLength)) {}
    const char* what;   // "parameter name"
    size_t warnLength;  // characters hosts must allow; longer ones are a warning
    size_t failBytes;   // no terminator within this many bytes is a failure
    Findings longer;
};

// Holds one TextKind for each text requested. Parameter texts and program names warn past the
// interface limits and fail with no terminator in 64 bytes. Effect name, vendor and product warn
// past 32, 64 and 64 characters and fail at 256 bytes.
struct TextKinds {
    TextKind name{"parameter name", vst2::kMaxParameterText, 64};
    TextKind label{"parameter label", vst2::kMaxParameterText, 64};
    TextKind display{"parameter display text", vst2::kMaxParameterText, 64};
    TextKind program{"program name", vst2::kMaxProgramName, 64};
    TextKind effectName{"effect name", 32, 256};
    TextKind vendor{"vendor string", 64, 256};
    TextKind product{"product string", 64, 256};
    TextKinds() = default;
    TextKinds(const TextKinds&) = delete;  // `all` points into this object
    TextKinds& operator=(const TextKinds&) = delete;
    // In the order their warnings are reported.
    TextKind* all[7] = {&name, &label, &display, &program, &effectName, &vendor, &product};
};

// Asks for one text into a buffer filled with kFill and judges its length. A
// buffer left untouched counts as an empty text (hosts clear theirs).
void judgeText(AEffect* effect, int32_t opcode, int32_t index, TextKind& kind,
               const std::string& where, Findings& unterminated, Findings& controls) {
    // The buffer is filled with kFill before the request, so an untouched buffer can be told apart
    // from one that holds an empty string.
    char buffer[kTextBuffer];
    std::memset(buffer, kFill, sizeof buffer);
    step(std::string(kind.what) + " " + where);
    Subject::dispatch(effect, opcode, index, 0, buffer);
    size_t untouched = 0;
    while (untouched < sizeof buffer && buffer[untouched] == kFill) ++untouched;
    // Only leading fill bytes are counted. The text is skipped only when all 512 bytes still hold
    // kFill; a changed first byte means the text is judged.
    if (untouched == sizeof buffer) return;
    // strnlen is bounded by the buffer, so a text with no terminator anywhere gives 512.
    const size_t length = strnlen(buffer, sizeof buffer);
    // The text shown is cut at failBytes. A 300-byte effect name with no terminator is reported as
    // unterminated (300 >= 256), and only its first 256 bytes are checked for control characters.
    const std::string text(buffer, std::min(length, kind.failBytes));
    if (std::any_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
        controls.add(format("%s %s '%s'", kind.what, where.c_str(), text.c_str()));
    }
    // Failure is tested first, so a text that fails is not also listed as long. A vendor string of
    // 70 characters warns, while one running to 256 bytes or more fails.
    if (length >= kind.failBytes) {
        unterminated.add(
            format("%s %s (no terminator in %zu bytes)", kind.what, where.c_str(), kind.failBytes));
    } else if (length > kind.warnLength) {
        kind.longer.add(
            format("%s '%s' (%zu)", where.c_str(), std::string(buffer, length).c_str(), length));
    }
}

std::string checkTexts(const std::string& path) {
    Subject subject(path);
    AEffect* effect = subject.open();
    TextKinds kinds;
    Findings unterminated("texts not terminated within their limit");
    Findings controls("texts with control characters (shown escaped; a terminal would obey them)");
    const int32_t params = effect->numParams;
    // For each parameter, the name, label and display are read at its initial value, then the
    // display again at 0, 0.5 and 1. The initial value is restored afterwards. This gives the four
    // display values the detail reports.
    for (int32_t i = 0; i < params; ++i) {
        const std::string where = std::to_string(i);
        judgeText(effect, effGetParamName, i, kinds.name, where, unterminated, controls);
        judgeText(effect, effGetParamLabel, i, kinds.label, where, unterminated, controls);
        judgeText(effect, effGetParamDisplay, i, kinds.display, where, unterminated, controls);
        const float initial = effect->getParameter(effect, i);
        for (float value : {0.0f, 0.5f, 1.0f}) {
            effect->setParameter(effect, i, value);
            judgeText(effect, effGetParamDisplay, i, kinds.display, format("%d at %g", i, value),
                      unterminated, controls);
        }
        effect->setParameter(effect, i, initial);
    }
    // The current program name is requested with index 0. Indexed names are requested only for the
    // first 128 programs.
    judgeText(effect, effGetProgramName, 0, kinds.program, "(current)", unterminated, controls);
    for (int32_t p = 0; p < std::min(effect->numPrograms, 128); ++p) {
        judgeText(effect, effGetProgramNameIndexed, p, kinds.program, std::to_string(p),
                  unterminated, controls);
    }
    judgeText(effect, effGetEffectName, 0, kinds.effectName, "", unterminated, controls);
    judgeText(effect, effGetVendorString, 0, kinds.vendor, "", unterminated, controls);
    judgeText(effect, effGetProductString, 0, kinds.product, "", unterminated, controls);
    Subject::close(effect);

    // Warnings are issued after the instance is closed, in the order of `all`, followed by control
    // characters and then any failure.
    for (const TextKind* kind : kinds.all) {
        if (!kind->longer.empty()) warn(kind->longer.line() + " (many hosts give more room)");
    }
    if (!controls.empty()) warn(controls.line());
    if (!unterminated.empty()) fail(unterminated.line());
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
        // The comparison is written negated so that a NaN also counts as outside [0, 1].
        if (!(value >= 0.0f && value <= 1.0f))
            outside.add(format("%d (%g)", i, static_cast<double>(value)));
    }
    Findings wrong("parameters that do not read back 0 or 1");
    Findings stepped("parameters that read back 0.5 as another value");
    constexpr float kTolerance = 1e-4f;
    // Each parameter is tested at each value after all the others have been set to the same value,
    // so 0, 0.5 and 1 each cost params * params setParameter calls.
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
            // Example with the 1e-4 tolerance: 0.49995 passes for 0.5. A finite 0.4 read back from
            // 0.5 goes to `stepped`, a warning. A 0.1 read back from 0, or any non-finite value,
            // goes to `wrong`, a failure.
            if (std::isfinite(got) && std::fabs(got - value) <= kTolerance) continue;
            const std::string example = format(
                "%d set to %g reads %g", p, static_cast<double>(value), static_cast<double>(got));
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

}  // namespace

std::vector<Check> parameterChecks() {
    return {
        {"texts",
         "names, labels, display texts and the program name are terminated within 64 bytes "
         "(a warning beyond 8 characters)",
         false, checkTexts},
        {"parameters", "every parameter reads back what was set at 0, 0.5 and 1", false,
         checkRoundTrip},
    };
}

}  // namespace orvane::check
