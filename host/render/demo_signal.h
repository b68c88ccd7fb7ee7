// The built-in demo: a synthesised stereo signal on which flanging is
// obvious, and the settings that show it off.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/io/audio_reader.h"

namespace orvane {

// Six seconds at 44100 frames per second: a sawtooth chord (A minor with
// ninth, detuned a little between the channels) throughout, and four
// one-second bursts of white noise, where the sweeping notches are easiest
// to hear and see. The same samples on every run.
std::unique_ptr<AudioSource> makeDemoSignal();

// The demo's parameter settings by name, applied before any --set: a slow
// sweep (0.4 Hz) between 10 and 256 samples of delay, strong feedback, and
// the right channel's sweep a quarter cycle behind the left's.
const std::vector<std::pair<std::string, float>>& demoSettings();

constexpr char kDefaultDemoOutput[] = "orvane-demo.wav";

}  // namespace orvane
