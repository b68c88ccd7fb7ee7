/*
 * Draws a text progress bar on stderr, but only when stderr is a terminal and the total is
 * positive. Nothing appears during the first second. After that it redraws at most every 100 ms,
 * overwriting the same line with '\r'. If anything was drawn, the destructor erases that line.
 */
#include "host/cli/progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace orvane {

namespace {

constexpr auto kDelay = std::chrono::seconds(1);
constexpr auto kInterval = std::chrono::milliseconds(100);
constexpr int kWidth = 40;

}  // namespace

Progress::Progress(int64_t total)
    : total_(total),
      terminal_(isatty(STDERR_FILENO) != 0),
      start_(std::chrono::steady_clock::now()) {}

Progress::~Progress() {
    // Returns the cursor to the line's start and clears to its end, leaving no bar behind.
    if (shown_) std::fprintf(stderr, "\r\033[K");
}

void Progress::update(int64_t done) {
    if (!terminal_ || total_ <= 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < kDelay || (shown_ && now - lastDrawn_ < kInterval)) return;
    shown_ = true;
    lastDrawn_ = now;
    const double share = static_cast<double>(done) / static_cast<double>(total_);
    // For 250 of 1000 frames, share is 0.25, so 10 of 40 cells are filled and 25% is shown.
    const int filled = static_cast<int>(share * kWidth);
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    std::fprintf(stderr, "\r[%s%s] %3d%%  %.1f s", std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, '.').c_str(), static_cast<int>(share * 100.0),
                 elapsed);
    std::fflush(stderr);
}

}  // namespace orvane
