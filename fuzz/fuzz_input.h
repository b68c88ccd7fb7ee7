// What the fuzz targets share: a reader that decodes the fuzzer's bytes front
// to back (past the end every byte reads as 0, so every input decodes), and
// the abort that reports a broken invariant.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzzinput {

[[noreturn]] inline void broken(const char* invariant) {
    std::fprintf(stderr, "==orvane-fuzz== invariant broken: %s\n", invariant);
    std::abort();
}

inline void require(bool condition, const char* invariant) {
    if (!condition) broken(invariant);
}

// Multi-byte fields are little-endian.
class InputReader {
   public:
    InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool atEnd() const { return offset_ >= size_; }

    std::uint8_t u8() { return atEnd() ? 0 : data_[offset_++]; }

    std::uint64_t littleEndian(int bytes) {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(u8()) << (8 * i);
        return value;
    }

    std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(littleEndian(2)); }
    std::int16_t i16() { return static_cast<std::int16_t>(littleEndian(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(littleEndian(4)); }
    std::int32_t i32() { return static_cast<std::int32_t>(littleEndian(4)); }
    std::int64_t i64() { return static_cast<std::int64_t>(littleEndian(8)); }

    float f32() {
        const auto bits = static_cast<std::uint32_t>(littleEndian(4));
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    double f64() {
        const std::uint64_t bits = littleEndian(8);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

   private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

}  // namespace fuzzinput
