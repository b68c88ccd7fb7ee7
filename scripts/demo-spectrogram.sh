#!/usr/bin/env bash
# Renders the built-in demo and draws docs/demo-spectrogram.png from its left
# channel, so a reader sees the flanger's notches sweep. Needs sox
# (apt-get install sox) and a release build (cmake --preset release &&
# cmake --build --preset release), or ORVANE=/path/to/orvane.
set -euo pipefail
cd "$(dirname "$0")/.."
orvane="${ORVANE:-build/release/host/orvane}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
"$orvane" render --demo "$scratch/demo.wav" --quiet
sox -V1 "$scratch/demo.wav" -n remix 1 rate 22050 \
  spectrogram -x 900 -y 400 -z 80 -t "orvane render --demo: left channel" \
  -c "Orvane: Rate 0.4 Hz, Min 10 / Max 256 samples, Feedback 70 %" \
  -o docs/demo-spectrogram.png
echo "Wrote docs/demo-spectrogram.png"
