// Sizes fixed by the engine's design, shared by the effect and its sample loop.
#pragma once

#include <cstdint>

namespace flanger {

constexpr std::int32_t kLineLength = 1024;  // entries per delay line; a power of two

}  // namespace flanger
