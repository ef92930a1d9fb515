// The song as the test sound server's sink hears it, read by the one song checker
// (tests/support/sound_server.py), and a sound server of a test's own.
'use strict';

const path = require('node:path');
const { browserName } = require('./browsers');
const { stageDir } = require('./build');
const { supportProgram } = require('./programs');

// How closely the sink follows the piece's song in each browser: Chromium plays it through Web
// Audio, sample for sample; Firefox through a media element, which rounds some loud samples a
// level off (the song checker's tolerances).
const songTolerances = { chromium: 'exact', firefox: 'browser', webkit: 'exact' };

// Records the test sound server's sink (PULSE_SERVER) while `during` runs, then reads the
// recording with the one song checker (tests/support/sound_server.py listen): the reading, with
// zeros, for each second of the song heard in order, that second and the monotonic clock's time
// at which the song's first frame would have been heard.
async function listenToSink(during, tolerance = songTolerances[browserName]) {
  const song = path.join(stageDir, 'resources', 'song-150bpm.wav');
  const listener = supportProgram('sound_server.py', 'listen', song, '--tolerance', tolerance);
  const first = await listener.nextLine();
  if (first !== 'listening') throw new Error(`sound_server.py listen said "${first}" for "listening"`);
  let result;
  try {
    await during();
  } finally {
    result = await listener.finish();
  }
  if (result.code !== 0) throw new Error(`sound_server.py listen ended with ${result.code}`);
  return JSON.parse(result.output);
}

// A sound server of the test's own (tests/support/sound_server.py serve): { address, kill(),
// close() }, kill() ending it as a desktop's restart does.
async function ownSoundServer() {
  const server = supportProgram('sound_server.py', 'serve');
  const address = await server.nextLine();
  return {
    address,
    kill: async () => { server.send('kill'); await server.nextLine(); },
    close: () => server.finish(),
  };
}

// The monotonic clock's time in seconds at which the song's first frame would have been heard,
// by a listenToSink reading of the song's seconds from `from` to `to`: the earliest of theirs.
function songZero(hearing, from = 0, to = Infinity) {
  return Math.min(...hearing.zeros.filter(([second]) => second >= from && second < to).map(([, zero]) => zero));
}

module.exports = {
  songTolerances, listenToSink, ownSoundServer, songZero,
};
