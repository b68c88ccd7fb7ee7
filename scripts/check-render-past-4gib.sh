#!/bin/sh
# The slow check of orvane render past 4 GiB, outside the default tests: renders
# 3.4 hours of stereo 44.1 kHz audio (4.3 GB of 32-bit float) through the built
# orvane and Orvane.so into a .wav, and checks that the file is RF64 whose
# header counts every frame. Takes minutes and about 4.5 GB of disk in the
# folder given (default: a new folder under $TMPDIR or /tmp), removed after.
#
#   scripts/check-render-past-4gib.sh [BUILD_DIR] [SCRATCH_FOLDER]
set -eu
build=${1:-build/release}
orvane=$build/host/orvane
[ -x "$orvane" ] || { echo "no $orvane; build the release preset first" >&2; exit 2; }
scratch=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/orvane-4gib-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

# 540 million frames: 8 bytes each is 4.32 GB, past 4 GiB (4.29 GB).
frames=540000000
# A sparse RF64 input of silence: a header, then a hole as long as the audio.
python3 - "$scratch/in.wav" "$frames" <<'PY'
import struct, sys
path, frames = sys.argv[1], int(sys.argv[2])
data = frames * 8
fmt = struct.pack("<HHIIHH", 3, 2, 44100, 44100 * 8, 8, 32)
ds64 = struct.pack("<QQQI", 0, data, frames, 0)
body = b"WAVE" + b"ds64" + struct.pack("<I", len(ds64)) + ds64 + b"fmt " + struct.pack("<I", len(fmt)) + fmt
header = b"RF64" + struct.pack("<I", 0xFFFFFFFF) + body + b"data" + struct.pack("<I", 0xFFFFFFFF)
riff = len(header) - 8 + data
header = header.replace(struct.pack("<QQQ", 0, data, frames), struct.pack("<QQQ", riff, data, frames))
with open(path, "wb") as f:
    f.write(header)
    f.truncate(len(header) + data)
PY

echo "rendering $frames frames (this takes minutes)"
"$orvane" render "$scratch/in.wav" "$scratch/out.wav" --block 4096 --quiet

python3 - "$scratch/out.wav" "$frames" <<'PY'
import os, struct, sys
path, frames = sys.argv[1], int(sys.argv[2])
with open(path, "rb") as f:
    head = f.read(4096)
if head[:4] != b"RF64" or head[8:12] != b"WAVE" or head[12:16] != b"ds64":
    sys.exit("FAIL: %s is not RF64 (starts with %r)" % (path, head[:16]))
riff, data, count = struct.unpack("<QQQ", head[20:44])
size = os.path.getsize(path)
print("RF64: riff %d, data %d bytes, %d frames; file %d bytes" % (riff, data, count, size))
if data != frames * 8 or riff != size - 8:
    sys.exit("FAIL: the header does not count the %d frames written" % frames)
print("OK: %d frames past 4 GiB, counted in the RF64 header" % frames)
PY
