// A progress bar on stderr for renders that take a while: shown only when
// stderr is a terminal, the total is known (above 0), and a second has passed.
#pragma once

#include <chrono>
#include <cstdint>

namespace orvane {

class Progress {
   public:
    explicit Progress(int64_t total);
    ~Progress();  // clears the bar
    void update(int64_t done);

   private:
    int64_t total_;
    bool terminal_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDrawn_;
};

}  // namespace orvane
