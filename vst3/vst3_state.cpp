/*
 * Moves the plug-in's saved state through a host's IBStream: writeState encodes the values and the
 * bypass flag into one fixed-size block and writes it over as many calls as the stream needs, and
 * readState reads exactly that block back and decodes it. Both refuse a stream whose function
 * table is incomplete.
 */
#include "vst3/vst3_state.h"

namespace orvane_vst3 {

namespace {

// A stream must offer both read and write, even though each caller uses only one.
bool usable(vst3_bstream* stream) {
    return stream != nullptr && stream->table != nullptr && stream->table->read != nullptr &&
           stream->table->write != nullptr;
}

}  // namespace

bool writeState(vst3_bstream* stream, const SavedState& state) {
    if (!usable(stream)) return false;
    StateBytes bytes =
        formats::encodeFlaggedState(state.values, state.bypass ? formats::kStateFlagBypass : 0);
    const auto size = static_cast<std::int32_t>(bytes.size());
    std::int32_t done = 0;
    while (done < size) {
        std::int32_t wrote = 0;
        const vst3_result result =
            stream->table->write(stream, bytes.data() + done, size - done, &wrote);
        // Zero bytes would loop for ever; more than asked is a broken stream.
        if (result != VST3_RESULT_OK || wrote <= 0 || wrote > size - done) return false;
        done += wrote;
    }
    return true;
}

bool readState(vst3_bstream* stream, SavedState* state) {
    if (!usable(stream) || state == nullptr) return false;
    StateBytes bytes{};
    const auto size = static_cast<std::int32_t>(bytes.size());
    std::int32_t done = 0;
    while (done < size) {
        std::int32_t got = 0;
        const vst3_result result =
            stream->table->read(stream, bytes.data() + done, size - done, &got);
        // A stream at its end reads 0 bytes (some say so with kResultFalse).
        if (got <= 0 || got > size - done) return false;
        // A false result that still delivered bytes counts as a successful read, so only other
        // results fail.
        if (result != VST3_RESULT_OK && result != VST3_RESULT_FALSE) return false;
        done += got;
    }
    // Decoding into a local keeps `*state` unchanged when the bytes are no valid state.
    SavedState decoded;
    std::uint32_t flags = 0;
    if (!formats::decodeFlaggedState(bytes, &decoded.values, &flags)) return false;
    decoded.bypass = (flags & formats::kStateFlagBypass) != 0;
    *state = decoded;
    return true;
}

}  // namespace orvane_vst3
