#include "clap/clap_state.h"

#include <cmath>
#include <cstring>

namespace orvane_clap {

namespace {

constexpr std::uint8_t kSignature[4] = {'O', 'r', 'V', 'n'};
constexpr std::size_t kVersionOffset = 4;
constexpr std::size_t kValuesOffset = 8;

void putU32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t getU32(const std::uint8_t* at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return value;
}

}  // namespace

StateBytes encodeState(const StateValues& values) {
    StateBytes bytes{};
    std::memcpy(bytes.data(), kSignature, sizeof kSignature);
    putU32(bytes.data() + kVersionOffset, kStateVersion);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &values[i], sizeof bits);
        putU32(bytes.data() + kValuesOffset + 4 * i, bits);
    }
    return bytes;
}

bool decodeState(const StateBytes& bytes, StateValues* values) {
    if (std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0) return false;
    if (getU32(bytes.data() + kVersionOffset) != kStateVersion) return false;
    StateValues decoded{};
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const std::uint32_t bits = getU32(bytes.data() + kValuesOffset + 4 * i);
        std::memcpy(&decoded[i], &bits, sizeof bits);
        // Written values are host values, always in the declared range.
        if (!(decoded[i] >= 0.0f && decoded[i] <= 1.0f)) return false;
    }
    if (decoded[flanger::kMin] > decoded[flanger::kMax]) return false;
    *values = decoded;
    return true;
}

bool writeAll(const clap_ostream* stream, const std::uint8_t* bytes, std::size_t size) {
    if (stream == nullptr || stream->write == nullptr) return false;
    std::size_t done = 0;
    while (done < size) {
        const std::int64_t wrote = stream->write(stream, bytes + done, size - done);
        // Zero bytes would loop for ever; more than asked is a broken stream.
        if (wrote <= 0 || static_cast<std::uint64_t>(wrote) > size - done) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

bool readState(const clap_istream* stream, StateBytes* bytes) {
    if (stream == nullptr || stream->read == nullptr) return false;
    // One byte more than a state: a stream that still has it holds something else.
    std::uint8_t buffer[kStateSize + 1];
    std::size_t done = 0;
    while (done < sizeof buffer) {
        const std::int64_t got = stream->read(stream, buffer + done, sizeof buffer - done);
        if (got < 0 || static_cast<std::uint64_t>(got) > sizeof buffer - done) return false;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    if (done != kStateSize) return false;
    std::memcpy(bytes->data(), buffer, kStateSize);
    return true;
}

}  // namespace orvane_clap
