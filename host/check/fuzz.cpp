/*
 * Generates random sequences of host calls from a seed, replays them against a plug-in in child
 * processes, and cuts any failing sequence down. `fuzz` first learns the plug-in's shape in a
 * child of its own. For each seed after that, `session` draws the calls, `play` replays them
 * inside `runIsolated`, and the loop stops at the first failure. Before each call the child
 * reports that call's position, which lets the parent cut a failed sequence at the call it died
 * in. Other failures go to `shrink`, which drops and simplifies calls while a fresh child still
 * fails; hangs are only cut. `session`, `play` and `withoutNoOps` each track on their own which
 * slots are open.
 */
#include "host/check/fuzz.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "host/check/support.h"
#include "host/common/text.h"

namespace orvane::check {

namespace {

// Slot numbers run from 0 to 2, and the arrays `open`, `slots` and `number` are sized by this
// constant. The initializer in `renumbered` lists three -1 entries, so it must change together
// with this value.
constexpr int kSlots = 3;  // instances alive at once, at most
// The drawing loop stops once 200 calls are queued, and closes are then appended for any open
// slots, so a session holds up to 203 calls.
constexpr int kCallsPerSession = 200;
// The buffers in `play` are allocated at this length. Drawn `kProcess` blocks never exceed it, and
// the largest drawn `kStart` block, 1 << 12, equals it.
constexpr int32_t kLargestBlock = 4096;
// Counts child runs across both shrinking phases together, so one failure costs at most about 300
// extra processes.
constexpr int kShrinkAttempts = 300;

enum class Kind {
    kOpen,
    kClose,
    kStart,
    kStop,
    kRate,
    kSetParameter,
    kGetParameter,
    kProgram,
    kText,
    kProcess
};

// One host action on the instance in `slot`; which of the other fields matter depends on `kind`.
struct Call {
    Kind kind;
    int slot;
    int32_t index = 0;   // parameter, program or text opcode
    int32_t about = 0;   // the index a text opcode asks about
    float value = 0.0f;  // parameter value or sample rate
    // Read by `kStart` as the block size it announces and by `kProcess` as the frame count passed
    // to the process call.
    int32_t frames = 0;  // block size
    // Output goes into the input buffers; it is drawn only when the input and output counts match.
    bool inPlace = false;
};

// Filled from the probe in `fuzz`; it bounds the drawn parameter and program indices and decides
// whether in-place processing may be drawn.
struct Shape {
    int32_t inputs = 0;
    int32_t outputs = 0;
    int32_t params = 0;
    int32_t programs = 0;
};

// Gives the one-line form used both as the child's step label and as each entry of
// `FuzzFailure::shortest`. The final empty return is reached only for a value outside the enum.
std::string describe(const Call& call) {
    const int s = call.slot;
    switch (call.kind) {
        case Kind::kOpen: return format("open #%d", s);
        case Kind::kClose: return format("close #%d", s);
        case Kind::kStart:
            return format("start #%d at %.0f Hz, blocks of %d", s, static_cast<double>(call.value),
                          call.frames);
        case Kind::kStop: return format("mains off #%d", s);
        case Kind::kRate:
            return format("effSetSampleRate #%d %.0f", s, static_cast<double>(call.value));
        case Kind::kSetParameter:
            return format("setParameter #%d %d %g", s, call.index, static_cast<double>(call.value));
        case Kind::kGetParameter: return format("getParameter #%d %d", s, call.index);
        case Kind::kProgram: return format("effSetProgram #%d %d", s, call.index);
        case Kind::kText:
            return format("dispatcher #%d opcode %d index %d", s, call.index, call.about);
        case Kind::kProcess:
            return format("processReplacing #%d, %d frames%s", s, call.frames,
                          call.inPlace ? ", in place" : "");
    }
    return "";
}

// A session of calls drawn from `seed`. Parameter values outside [0, 1]
// (and subnormal ones) are what hostile hosts send: only with `strict`.
std::vector<Call> session(uint32_t seed, const Shape& shape, bool strict) {
    // Everything drawn below comes from this generator, so the same seed, shape and `strict`
    // always give the same session.
    Xorshift32 random(mixedSeed(seed));
    const auto below = [&](int n) {
        return static_cast<int>(check::below(random, static_cast<uint32_t>(n)));
    };
    // With `strict` all six values can be drawn; otherwise only the first three, 0, 1 and 0.5.
    const float kValues[] = {0.0f, 1.0f, 0.5f, -1.0f, 2.0f, 1e-40f};
    const int values = strict ? 6 : 3;
    const float kRates[] = {44100.0f, 48000.0f, 96000.0f, 22050.0f, 192000.0f, 8000.0f};
    const int32_t kTextOpcodes[] = {effGetParamName,    effGetParamLabel, effGetParamDisplay,
                                    effGetProgramName,  effGetEffectName, effGetTailSize,
                                    effGetVendorString, effStartProcess,  effStopProcess};
    bool open[kSlots] = {};
    std::vector<Call> calls;
    // A draw that hits a closed slot always becomes an open, so every other call kind lands only
    // on an open instance.
    while (static_cast<int>(calls.size()) < kCallsPerSession) {
        const int slot = below(kSlots);
        Call call{Kind::kOpen, slot};
        if (!open[slot]) {
            open[slot] = true;
        } else {
            // Out of 100: 0–2 close, 3–9 start, 10–12 stop, 13–15 rate, 16–35 setParameter, 36–40
            // getParameter, 41–43 program, 44–51 text, and 52–99 process, which is almost half of
            // all draws.
            const int pick = below(100);
            if (pick < 3) {
                call.kind = Kind::kClose;
                open[slot] = false;
            } else if (pick < 10) {
                call.kind = Kind::kStart;
                call.value = kRates[below(6)];
                // Gives a power of two from 1 to 4096.
                call.frames = 1 << below(13);
            } else if (pick < 13) {
                call.kind = Kind::kStop;
            } else if (pick < 16) {
                call.kind = Kind::kRate;
                call.value = kRates[below(6)];
            } else if (pick < 36) {
                // `continue` throws the draw away without pushing anything, so the loop simply
                // draws again; the slot stays open and the session still reaches its full length.
                if (shape.params == 0) continue;
                call.kind = Kind::kSetParameter;
                call.index = below(shape.params);
                // One draw in three picks from `kValues`; the rest use `unitValue`.
                call.value = below(3) == 0 ? kValues[below(values)] : unitValue(random);
            } else if (pick < 41) {
                if (shape.params == 0) continue;
                call.kind = Kind::kGetParameter;
                call.index = below(shape.params);
            } else if (pick < 44) {
                // With fewer than two programs there is no program to switch to.
                if (shape.programs < 2) continue;
                call.kind = Kind::kProgram;
                call.index = below(shape.programs);
            } else if (pick < 52) {
                call.kind = Kind::kText;
                call.index = kTextOpcodes[below(9)];
                // The parameter texts are asked of parameters that exist.
                const bool aboutParameter = call.index == effGetParamName ||
                                            call.index == effGetParamLabel ||
                                            call.index == effGetParamDisplay;
                if (aboutParameter && shape.params == 0) continue;
                // Opcodes that do not concern a parameter always ask about index 0.
                call.about = aboutParameter ? below(shape.params) : 0;
            } else {
                call.kind = Kind::kProcess;
                // One block in four has any length from 0 to 4096, zero included. The rest are
                // powers of two from 1 to 1024.
                call.frames = below(4) == 0 ? below(kLargestBlock + 1) : 1 << below(11);
                call.inPlace = shape.inputs == shape.outputs && below(4) == 0;
            }
        }
        calls.push_back(call);
    }
    // Every session ends with all of its instances closed.
    for (int slot = 0; slot < kSlots; ++slot) {
        if (open[slot]) calls.push_back(Call{Kind::kClose, slot});
    }
    return calls;
}

// In the child: the calls in order; fails at the first that crashes, writes
// past its block or gives output that is not finite for finite input.
std::string play(const std::string& path, const std::vector<Call>& calls) {
    // Runs in the child, which builds its own instance set and buffers from `path`.
    Subject subject(path);
    subject.requireProcessable();
    AEffect* slots[kSlots] = {};
    Buffers in(subject.inputs(), kLargestBlock);
    Buffers out(std::max(subject.inputs(), subject.outputs()), kLargestBlock);
    const Channels noise =
        noiseChannels(std::max(subject.inputs(), subject.outputs()), kLargestBlock, 191);
    char text[512];
    for (size_t i = 0; i < calls.size(); ++i) {
        const Call& call = calls[i];
        AEffect* effect = slots[call.slot];
        // Once shrinking removes an open, later calls on that slot have no instance. They are
        // skipped here, and no position or step is sent for them.
        if (call.kind != Kind::kOpen && effect == nullptr) continue;  // cut out by shrinking
        // The position is sent before the call, so a crash or hang inside call 5 reports 5.
        // `failingCall` reads that number back in the parent.
        sendPosition(static_cast<long>(i + 1));
        step(format("call %zu: ", i + 1) + describe(call));
        switch (call.kind) {
            case Kind::kOpen:
                // An open on a slot that is already open changes nothing; the existing instance
                // stays.
                if (effect == nullptr) slots[call.slot] = subject.open();
                break;
            case Kind::kClose:
                Subject::close(effect);
                slots[call.slot] = nullptr;
                break;
            case Kind::kStart: Subject::start(effect, call.frames, call.value); break;
            case Kind::kStop: Subject::stop(effect); break;
            case Kind::kRate:
                Subject::dispatch(effect, effSetSampleRate, 0, 0, nullptr, call.value);
                break;
            case Kind::kSetParameter: effect->setParameter(effect, call.index, call.value); break;
            case Kind::kGetParameter: (void)effect->getParameter(effect, call.index); break;
            case Kind::kProgram: Subject::dispatch(effect, effSetProgram, 0, call.index); break;
            case Kind::kText:
                std::memset(text, 0, sizeof text);
                Subject::dispatch(effect, call.index, call.about, 0, text);
                break;
            case Kind::kProcess: {
                // Uses `processReplacing` when the plug-in provides it, and falls back to
                // `process` otherwise.
                ProcessProc process = effect->processReplacing != nullptr ? effect->processReplacing
                                                                          : effect->process;
                Buffers& target = call.inPlace ? in : out;
                // The input is refilled with the same noise before every block, because in-place
                // calls overwrite `in`.
                in.copyFrom(noise, 0, kLargestBlock);
                // `out` is filled with a marker so that `damagedAfter` can count samples changed
                // past `call.frames`. In-place calls skip this check.
                if (!call.inPlace) out.fill(kMarker);
                sendBlock(call.frames);
                process(effect, in.pointers(), target.pointers(), call.frames);
                if (!call.inPlace && out.damagedAfter(call.frames) > 0)
                    fail(format("call %zu wrote past the end of its block", i + 1));
                // Only the first `call.frames` samples of each output channel are judged.
                Channels output;
                for (int32_t c = 0; c < subject.outputs(); ++c)
                    output.emplace_back(target.channel(c), target.channel(c) + call.frames);
                const std::string bad = firstNonFinite(output);
                if (!bad.empty()) fail(format("call %zu: output not finite at ", i + 1) + bad);
                break;
            }
        }
    }
    return format("%zu calls", calls.size());
}

bool fails(const Outcome& outcome) { return outcome.verdict == Verdict::kFail; }

// The number of the call a failed session was at (1 for the first), or 0.
size_t failingCall(const Outcome& outcome) { return static_cast<size_t>(outcome.position); }

// `calls` without those the replay skips or that do nothing: calls on an
// instance not open, and an open of one already open.
std::vector<Call> withoutNoOps(const std::vector<Call>& calls) {
    bool open[kSlots] = {};
    std::vector<Call> kept;
    for (const Call& call : calls) {
        // An open is dropped when its slot is already open; every other call is dropped when its
        // slot is closed.
        if (call.kind == Kind::kOpen ? open[call.slot] : !open[call.slot]) continue;
        if (call.kind == Kind::kOpen) open[call.slot] = true;
        if (call.kind == Kind::kClose) open[call.slot] = false;
        kept.push_back(call);
    }
    return kept;
}

// The instances numbered in the order they are first used: the same
// session, told more simply.
std::vector<Call> renumbered(std::vector<Call> calls) {
    // -1 marks a slot not yet seen. Slots used in the order 2, 0, 2 become 0, 1, 0.
    int number[kSlots] = {-1, -1, -1};
    int next = 0;
    for (Call& call : calls) {
        if (number[call.slot] < 0) number[call.slot] = next++;
        call.slot = number[call.slot];
    }
    return calls;
}

// Simpler forms of one call to try in its place: the usual rate, a usual
// block length, separate buffers.
std::vector<Call> simplerForms(const Call& call) {
    std::vector<Call> forms;
    // Each use copies the call, applies one change and collects the result, so every form differs
    // from `call` in one field only.
    const auto with = [&](auto change) {
        Call simpler = call;
        change(simpler);
        forms.push_back(simpler);
    };
    if ((call.kind == Kind::kStart || call.kind == Kind::kRate) && call.value != 44100.0f)
        with([](Call& c) { c.value = 44100.0f; });
    // A start at 96000 Hz with 8 frames yields two forms: one at 44100 Hz and one with 64 frames.
    if ((call.kind == Kind::kStart || call.kind == Kind::kProcess) && call.frames > 64)
        with([](Call& c) { c.frames = 64; });
    if (call.kind == Kind::kStart && call.frames < 64) with([](Call& c) { c.frames = 64; });
    if (call.kind == Kind::kProcess && call.inPlace) with([](Call& c) { c.inPlace = false; });
    return forms;
}

// Cuts a failing sequence down: up to the failing call, without each call
// in turn while the rest still fails, repeated until nothing more can go,
// then each call in simpler forms; every try in a process of its own.
std::vector<Call> shrink(const std::string& path, std::vector<Call> calls, const Outcome& failed,
                         const Limits& limits) {
    int attempts = 0;
    // Each candidate runs in a child of its own. A failing candidate is also cut at its failing
    // call through the reference, so later steps work on the shorter sequence.
    const auto stillFails = [&](std::vector<Call>& candidate) {
        ++attempts;
        const Outcome retry = runIsolated([&] { return play(path, candidate); }, limits);
        if (!fails(retry)) return false;
        const size_t cut = failingCall(retry);
        // The sequence is cut only when the position falls strictly inside it.
        if (cut > 0 && cut < candidate.size()) candidate.resize(cut);
        return true;
    };
    const size_t at = failingCall(failed);
    // Calls after the one that failed cannot matter, so they go before any removal is tried.
    if (at > 0 && at < calls.size()) calls.resize(at);
    calls = withoutNoOps(calls);
    for (bool changed = true; changed && attempts < kShrinkAttempts;) {
        changed = false;
        // Walks from the end to the front. A removal can also shorten the sequence, so `i` is
        // clamped and the walk goes on below the removed position.
        for (size_t i = calls.size(); i-- > 0 && attempts < kShrinkAttempts;) {
            std::vector<Call> fewer = calls;
            fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
            fewer = withoutNoOps(fewer);
            // On interruption, the sequence found so far is returned as it is.
            if (interruption() != 0) return calls;
            if (!stillFails(fewer)) continue;
            calls = fewer;
            changed = true;
            i = std::min(i, calls.size());
        }
    }
    // Each simpler form that still fails is kept, and the call tried again
    // in the forms simpler than that.
    for (size_t i = 0; i < calls.size() && attempts < kShrinkAttempts; ++i) {
        // Repeats while a form is accepted. For example, a start at 96000 Hz with 8 frames first
        // becomes 44100 Hz, then 64 frames, and then has no forms left, so the loop ends.
        for (bool simplified = true; simplified && i < calls.size();) {
            simplified = false;
            for (const Call& form : simplerForms(calls[i])) {
                std::vector<Call> simpler = calls;
                simpler[i] = form;
                // The budget is checked before each try, so the second phase also stops at
                // `kShrinkAttempts`.
                if (interruption() != 0 || attempts >= kShrinkAttempts) return renumbered(calls);
                if (!stillFails(simpler)) continue;
                calls = simpler;
                simplified = true;
                break;
            }
        }
    }
    return renumbered(calls);
}

}  // namespace

FuzzResult fuzz(const std::string& path, uint32_t firstSeed, double seconds, bool strict,
                const Limits& limits) {
    FuzzResult result;
    result.firstSeed = firstSeed;
    // The plug-in's shape, from a child of its own.
    const Outcome probe = runIsolated(
        [&] {
            Subject subject(path);
            subject.requireProcessable();
            AEffect* effect = subject.open();
            for (long value :
                 {subject.inputs(), subject.outputs(), effect->numParams, effect->numPrograms})
                sendValue(value);
            Subject::close(effect);
            return std::string("the plug-in's shape");
        },
        limits);
    // If the probe does not pass, it is reported as a failure with seed 0 and no shortest
    // sequence.
    if (probe.verdict != Verdict::kPass || probe.values.size() != 4) {
        FuzzFailure failure;
        failure.outcome = probe;
        result.failures.push_back(failure);
        return result;
    }
    Shape shape;
    shape.inputs = static_cast<int32_t>(probe.values[0]);
    shape.outputs = static_cast<int32_t>(probe.values[1]);
    shape.params = static_cast<int32_t>(probe.values[2]);
    shape.programs = static_cast<int32_t>(probe.values[3]);
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // The `sessions == 0` test makes sure at least one session runs, even with `seconds` at zero
    // or below. Seeds count up from `firstSeed`.
    for (uint32_t seed = firstSeed; result.sessions == 0 || elapsed() < seconds; ++seed) {
        const std::vector<Call> calls = session(seed, shape, strict);
        ++result.sessions;
        const Outcome outcome = runIsolated([&] { return play(path, calls); }, limits);
        // A run that ended by interruption is not judged.
        if (interruption() != 0) break;
        if (!fails(outcome)) continue;
        // Hangs take long each try: their sequence is cut at the failing call only.
        const bool hung = outcome.ending == Ending::kHung || outcome.ending == Ending::kTimedOut;
        std::vector<Call> shortest = calls;
        if (hung) {
            const size_t at = failingCall(outcome);
            if (at > 0 && at < shortest.size()) shortest.resize(at);
            shortest = renumbered(withoutNoOps(shortest));
        } else {
            shortest = shrink(path, calls, outcome, limits);
        }
        FuzzFailure failure;
        failure.seed = seed;
        failure.outcome = outcome;
        for (const Call& call : shortest) failure.shortest.push_back(describe(call));
        result.failures.push_back(failure);
        // Only the first failing session is kept and shrunk.
        break;
    }
    return result;
}

}  // namespace orvane::check
