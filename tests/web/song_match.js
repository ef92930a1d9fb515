// Finds where in the song a block of heard samples comes from: the song's WAV read as mono (the
// analyser on the output mixes the two channels down to their mean), searched around a given
// second by normalised correlation.
'use strict';

const fs = require('node:fs');

// The song's samples as mono floats in [-1, 1], with its rate.
function readSongMono(wavPath) {
  const file = fs.readFileSync(wavPath);
  let offset = 12;
  let format = null;
  while (offset + 8 <= file.length) {
    const id = file.toString('ascii', offset, offset + 4);
    const size = file.readUInt32LE(offset + 4);
    const body = offset + 8;
    if (id === 'fmt ') {
      format = { channels: file.readUInt16LE(body + 2), rate: file.readUInt32LE(body + 4), bits: file.readUInt16LE(body + 14) };
    } else if (id === 'data') {
      if (!format || format.channels !== 2 || format.bits !== 16) throw new Error(`${wavPath}: not 16-bit stereo`);
      const frames = Math.floor(Math.min(size, file.length - body) / 4);
      const mono = new Float32Array(frames);
      for (let i = 0; i < frames; i += 1) {
        mono[i] = (file.readInt16LE(body + 4 * i) + file.readInt16LE(body + 4 * i + 2)) / 65536;
      }
      return { rate: format.rate, samples: mono };
    }
    offset = body + size + (size % 2);
  }
  throw new Error(`${wavPath}: no data chunk`);
}

// The second of the song within [around - span, around + span] whose samples best match the
// block, and how well (1 is identical up to a gain).
function locateInSong(block, song, around, span = 1) {
  const first = Math.max(0, Math.round((around - span) * song.rate));
  const last = Math.min(song.samples.length - block.length, Math.round((around + span) * song.rate));
  let blockEnergy = 0;
  for (const v of block) blockEnergy += v * v;
  let best = { time: NaN, correlation: -Infinity };
  for (let start = first; start <= last; start += 1) {
    let dot = 0;
    let energy = 0;
    for (let i = 0; i < block.length; i += 1) {
      const s = song.samples[start + i];
      dot += s * block[i];
      energy += s * s;
    }
    const correlation = energy > 0 && blockEnergy > 0 ? dot / Math.sqrt(energy * blockEnergy) : 0;
    if (correlation > best.correlation) best = { time: start / song.rate, correlation };
  }
  return best;
}

module.exports = { readSongMono, locateInSong };
