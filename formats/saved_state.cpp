/*
 * Encodes and decodes the two saved-state versions. Both begin with the signature, the version and
 * the six values, each a 32-bit word written one byte at a time, least significant first, so the
 * bytes come out the same on any machine. Version 2 adds a flags word. Decoding checks a local
 * copy before touching the caller's outputs.
 */
#include "formats/saved_state.h"

#include <cstring>

namespace formats {

namespace {

constexpr std::uint8_t kSignature[4] = {'O', 'r', 'V', 'n'};
constexpr std::size_t kVersionOffset = 4;
constexpr std::size_t kValuesOffset = 8;
// 8 plus six values of 4 bytes each gives 32: the first byte after the values, and also the whole
// length of version 1.
constexpr std::size_t kFlagsOffset = 32;

void putU32(std::uint8_t* at, std::uint32_t value) {
    // Least significant byte first: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t getU32(const std::uint8_t* at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return value;
}

// Signature, version and values, shared by both versions.
void encodeCommon(std::uint8_t* bytes, std::uint32_t version, const StateValues& values) {
    std::memcpy(bytes, kSignature, sizeof kSignature);
    putU32(bytes + kVersionOffset, version);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint32_t bits;
        // memcpy carries the float's exact bits, signed zero included, into an integer without any
        // conversion.
        std::memcpy(&bits, &values[i], sizeof bits);
        putU32(bytes + kValuesOffset + 4 * i, bits);
    }
}

bool decodeCommon(const std::uint8_t* bytes, std::uint32_t version, StateValues* values) {
    if (std::memcmp(bytes, kSignature, sizeof kSignature) != 0) return false;
    if (getU32(bytes + kVersionOffset) != version) return false;
    // Decoding works on this local copy, so a failure partway leaves `*values` as it was.
    StateValues decoded{};
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const std::uint32_t bits = getU32(bytes + kValuesOffset + 4 * i);
        std::memcpy(&decoded[i], &bits, sizeof bits);
        // Written values are host values, always in the declared range.
        if (!(decoded[i] >= 0.0f && decoded[i] <= 1.0f)) return false;
    }
    if (decoded[flanger::kMin] > decoded[flanger::kMax]) return false;
    *values = decoded;
    return true;
}

}  // namespace

std::array<std::uint8_t, kStateSize> encodeState(const StateValues& values) {
    std::array<std::uint8_t, kStateSize> bytes{};
    encodeCommon(bytes.data(), kStateVersion, values);
    return bytes;
}

std::array<std::uint8_t, kFlaggedStateSize> encodeFlaggedState(const StateValues& values,
                                                               std::uint32_t flags) {
    std::array<std::uint8_t, kFlaggedStateSize> bytes{};
    encodeCommon(bytes.data(), kFlaggedStateVersion, values);
    putU32(bytes.data() + kFlagsOffset, flags);
    return bytes;
}

bool decodeState(const std::array<std::uint8_t, kStateSize>& bytes, StateValues* values) {
    return decodeCommon(bytes.data(), kStateVersion, values);
}

bool decodeFlaggedState(const std::array<std::uint8_t, kFlaggedStateSize>& bytes,
                        StateValues* values, std::uint32_t* flags) {
    const std::uint32_t stored = getU32(bytes.data() + kFlagsOffset);
    // Flags are checked before the values: any bit besides bypass fails, so flags of 3 are
    // rejected and 1 or 0 pass.
    if ((stored & ~kStateFlagBypass) != 0) return false;
    StateValues decoded;
    if (!decodeCommon(bytes.data(), kFlaggedStateVersion, &decoded)) return false;
    *values = decoded;
    *flags = stored;
    return true;
}

}  // namespace formats
