// The browser's side of the song (page_song.h). The whole decoded song is handed to one of two
// outputs, each of which plays it on the browser's own audio threads:
// - Web Audio, one buffer source, where the browser gives an audio context the large buffer asked
//   for (Chromium does), and in WebKit, whose audio thread plays its 3-ms buffer whole on a busy
//   machine: its output timestamps (WebKit's time and latencies) say which sample is at the
//   speaker.
// - A media element playing the song as a WAV file, elsewhere (Firefox keeps Web Audio's buffer
//   at some 10 ms whatever it is asked, which a busy machine breaks up, while its media elements
//   play through 100 ms): its position says where the song is as heard. Not in WebKit, which
//   played that WAV (a blob: address) in bursts or not at all, and the same WAV served as a file
//   garbled or silent from a start time in some sessions.
// The clock holds at the start until the song is heard, then follows it; if nothing is heard
// within a few seconds, or the song stands still for a while once heard, the page says so and
// the clock runs on by itself.
mergeInto(LibraryManager.library, {
  $pageSong: {
    // The buffer a context is asked for, in seconds. Chromium grants up to 8192 frames (0.19 s
    // at 44.1 kHz) and keeps two or three of them at the sound server: a busy machine then
    // breaks nothing up, where the 10 ms of its default let gaps in all through the song.
    latency: 0.2,
    // A context whose granted buffer is smaller than this is not used: the media element is;
    // except in WebKit (Safari's engine, and every browser on an iPhone or iPad), which grants
    // 128 frames and lost nothing of the song with them beside a busy machine.
    smallestBuffer: 0.05,
    // What WebKit's output holds beyond what its context reports, in seconds: on Linux its
    // GStreamer output to the sound server held 60 ms (59.5 to 61.1 in fresh sessions), which
    // the context counts in neither its latencies nor its timestamps. Not measured on Apple's.
    webKitOutputLatency: function () { return /Linux|X11/.test(navigator.userAgent) ? 0.06 : 0; },
    inWebKit: function () {
      return /AppleWebKit\//.test(navigator.userAgent) && !/Chrome\/|Chromium\/|Edg\//.test(navigator.userAgent);
    },
    // Seconds ahead of the context's time the song is scheduled, so that the start reaches the
    // audio thread before it is due and the song begins with its first sample.
    lead: 0.1,
    // How long the pictures wait for the first sound. It comes 0.4 to 1.2 s after the click on
    // two cores, busy or not; past three seconds the viewer is better served by pictures alone.
    waitMilliseconds: 3000,
    silentLine: 'The piece plays without sound: the browser\'s audio output did not start.',
    // How long a song once heard may stand still before its output is taken as lost (a sound
    // server that died: Chromium then suspends the context). Chromium's position moves in
    // steps of 0.19 s, Firefox's of 0.04 s; a busy machine delays none by a second.
    stallMilliseconds: 2000,
    lostLine: 'Playback device stopped responding.',

    song: null,         // { samples: Int16Array, interleaved; frames, channels, rate }
    audioBuffer: null,  // the song as Web Audio's float samples, made when first needed
    wavUrl: null,       // the song as a WAV file for media elements, made when first needed
    output: null,       // the output playing now: { heardPosition(), stop() }
    clock: 0,           // the clock's last reading
    startedAt: 0,       // performance.now() at the start
    lastHeard: null,    // the song's place at the speaker when it last moved on; null: not yet heard
    heardAt: 0,         // performance.now() then
    silentSince: null,  // performance.now() when the clock began to run on its own
    silentFrom: 0,      // the clock then

    // Web Audio with a large buffer, or null where the browser does not grant one.
    webAudioOutput: function (offset) {
      let context;
      try {
        context = new AudioContext({ latencyHint: pageSong.latency });
      } catch (error) {
        return null;
      }
      if (!(context.baseLatency >= pageSong.smallestBuffer) && !pageSong.inWebKit()) {
        context.close();
        return null;
      }
      if (pageSong.audioBuffer === null) pageSong.audioBuffer = pageSong.songAsAudioBuffer();
      const buffer = pageSong.audioBuffer;
      const source = new AudioBufferSourceNode(context, { buffer: buffer });
      source.connect(context.destination);
      let startAt = null;  // the context's time the song starts at, once it runs
      // WebKit's output timestamps are zeros all through: there the sample at the speaker is the
      // context's time less the latencies the context reports and its output's own.
      const stamped = !pageSong.inWebKit();
      const unreported = stamped ? 0 : pageSong.webKitOutputLatency();
      context.resume();
      return {
        heardPosition: function () {
          if (context.state !== 'running') return null;
          if (startAt === null) {
            startAt = context.currentTime + pageSong.lead;
            source.start(startAt, offset);
          }
          let heard = context.currentTime - context.baseLatency - (context.outputLatency || 0) - unreported;
          if (stamped) {
            const stamp = context.getOutputTimestamp();
            if (!(stamp.contextTime > 0 && stamp.performanceTime > 0)) return null;
            // The sample at the speaker now; nothing is heard before it has been rendered.
            heard = Math.min(context.currentTime,
              stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000);
          }
          return heard >= startAt ? offset + heard - startAt : null;
        },
        stop: function () { context.close(); },
      };
    },

    // A media element playing the song as a WAV file, from `offset` seconds.
    mediaOutput: function (offset) {
      if (pageSong.wavUrl === null) pageSong.wavUrl = URL.createObjectURL(pageSong.songAsWavFile());
      const audio = new Audio(pageSong.wavUrl);
      audio.currentTime = offset;
      audio.play().catch(function () {});
      // The position moves in steps of some 40 ms and is read at frames, so each reading is the
      // song as heard some time before it. The least lag over the last second's readings gives
      // the time its start was heard; a gap in the sound moves that later within the second.
      // Past the song's end its time runs on from there.
      let readings = [];  // { at, start }: performance.now() and that reading's start time
      let start = null;
      return {
        heardPosition: function () {
          const now = performance.now();
          if (audio.ended) return start === null ? null : (now - start) / 1000;
          if (audio.paused || audio.currentTime <= offset) return null;
          readings = readings.filter(function (r) { return now - r.at < 1000; });
          readings.push({ at: now, start: now - audio.currentTime * 1000 });
          start = Math.min.apply(null, readings.map(function (r) { return r.start; }));
          return (now - start) / 1000;
        },
        stop: function () { audio.pause(); audio.removeAttribute('src'); audio.load(); },
      };
    },

    // A start past the song's end has nothing to play: its time runs on from the start.
    pastTheEnd: function (offset) {
      const startedAt = performance.now();
      return {
        heardPosition: function () { return offset + (performance.now() - startedAt) / 1000; },
        stop: function () {},
      };
    },

    // The song's samples as floats, which they become exactly.
    songAsAudioBuffer: function () {
      const song = pageSong.song;
      const buffer = new AudioBuffer({ numberOfChannels: song.channels, length: song.frames, sampleRate: song.rate });
      const channel = new Float32Array(song.frames);
      for (let c = 0; c < song.channels; ++c) {
        for (let i = 0; i < song.frames; ++i) channel[i] = song.samples[i * song.channels + c] / 32768;
        buffer.copyToChannel(channel, c);
      }
      return buffer;
    },

    // The song's 16-bit samples as a WAV file.
    songAsWavFile: function () {
      const song = pageSong.song;
      const bytes = song.frames * song.channels * 2;
      const header = new DataView(new ArrayBuffer(44));
      const text = function (at, word) { for (let i = 0; i < 4; ++i) header.setUint8(at + i, word.charCodeAt(i)); };
      text(0, 'RIFF'); header.setUint32(4, 36 + bytes, true); text(8, 'WAVE'); text(12, 'fmt ');
      header.setUint32(16, 16, true); header.setUint16(20, 1, true); header.setUint16(22, song.channels, true);
      header.setUint32(24, song.rate, true); header.setUint32(28, song.rate * song.channels * 2, true);
      header.setUint16(32, song.channels * 2, true); header.setUint16(34, 16, true);
      text(36, 'data'); header.setUint32(40, bytes, true);
      return new Blob([header.buffer, song.samples], { type: 'audio/wav' });
    },

    readClock: function () {
      const now = performance.now();
      let clock = pageSong.clock;
      if (pageSong.silentSince === null) {
        const heard = pageSong.output === null ? null : pageSong.output.heardPosition();
        if (heard !== null && (pageSong.lastHeard === null || heard > pageSong.lastHeard)) {
          pageSong.lastHeard = heard;
          pageSong.heardAt = now;
          clock = heard;
        } else if (pageSong.lastHeard !== null ? now - pageSong.heardAt > pageSong.stallMilliseconds
                                               : now - pageSong.startedAt > pageSong.waitMilliseconds) {
          // Nothing comes out, or no more: no sound for the rest of this play, rather than a
          // song out of step if the output comes back. The pictures go on by themselves.
          pageSong.stopOutput();
          pageSong.silentSince = now;
          pageSong.silentFrom = pageSong.clock;
          out(pageSong.lastHeard !== null ? pageSong.lostLine : pageSong.silentLine);
        }
      }
      if (pageSong.silentSince !== null) clock = pageSong.silentFrom + (now - pageSong.silentSince) / 1000;
      pageSong.clock = Math.max(pageSong.clock, clock);
      return pageSong.clock;
    },

    stopOutput: function () {
      if (pageSong.output !== null) pageSong.output.stop();
      pageSong.output = null;
    },
  },

  pageSongHasSamples__deps: ['$pageSong'],
  pageSongHasSamples: function () { return pageSong.song !== null; },

  // A copy of the interleaved 16-bit samples in the piece's heap, kept as the song.
  pageSongSetSamples__deps: ['$pageSong'],
  pageSongSetSamples: function (samples, frames, channels, rate) {
    const copy = HEAP16.slice(samples >> 1, (samples >> 1) + frames * channels);
    pageSong.song = { samples: copy, frames: frames, channels: channels, rate: rate };
  },

  pageSongStart__deps: ['$pageSong'],
  pageSongStart: function (offset) {
    // Safari on an iPhone or iPad mutes Web Audio with the ring/silent switch unless the page
    // says it plays media; where the property exists the page does.
    if (navigator.audioSession && 'type' in navigator.audioSession) navigator.audioSession.type = 'playback';
    pageSong.stopOutput();
    Object.assign(pageSong, { clock: offset, startedAt: performance.now(), lastHeard: null, silentSince: null });
    const song = pageSong.song;
    pageSong.output = offset >= song.frames / song.rate ? pageSong.pastTheEnd(offset)
      : pageSong.webAudioOutput(offset) || pageSong.mediaOutput(offset);
  },

  pageSongClock__deps: ['$pageSong'],
  pageSongClock: function () { return pageSong.readClock(); },

  pageSongHeardPosition__deps: ['$pageSong'],
  pageSongHeardPosition: function () {
    const heard = pageSong.output === null ? null : pageSong.output.heardPosition();
    return heard === null ? -1 : heard;
  },

  pageSongStop__deps: ['$pageSong'],
  pageSongStop: function () { pageSong.stopOutput(); },
});
