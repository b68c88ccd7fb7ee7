#include "clap/clap_state.h"

#include <cstring>

namespace orvane_clap {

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
