// A WAV file of 32-bit float samples: the format the command-line tool
// writes by default.

// The bytes of a WAV file holding `channels` (Float32Arrays of one length)
// at `sampleRate` samples per second, interleaved, little-endian.
export function floatWav(channels, sampleRate) {
  const frames = channels[0].length;
  const dataBytes = frames * channels.length * 4;
  const headerBytes = 12 + 26 + 12 + 8;  // RIFF, fmt (18-byte body), fact, data header
  const bytes = new ArrayBuffer(headerBytes + dataBytes);
  const view = new DataView(bytes);
  let at = 0;
  const text = (value) => {
    for (const char of value) view.setUint8(at++, char.charCodeAt(0));
  };
  const u16 = (value) => { view.setUint16(at, value, true); at += 2; };
  const u32 = (value) => { view.setUint32(at, value, true); at += 4; };
  text('RIFF'); u32(bytes.byteLength - 8); text('WAVE');
  text('fmt '); u32(18);
  u16(3);  // IEEE float samples
  u16(channels.length); u32(sampleRate); u32(sampleRate * channels.length * 4);
  u16(channels.length * 4); u16(32); u16(0);
  text('fact'); u32(4); u32(frames);  // every format but integer PCM carries its frame count
  text('data'); u32(dataBytes);
  for (let i = 0; i < frames; ++i) {
    for (const channel of channels) { view.setFloat32(at, channel[i], true); at += 4; }
  }
  return bytes;
}
