// The song: decoded from its WAV file on the audio library's own thread, straight into the
// default playback device, in the file's own format, channel count and rate.
#pragma once

#include <string>

extern const std::string songPath;  // "resources/song-150bpm.wav" (the browser's page_song.cpp: its FLAC)

// Opens the song and starts playing it. Returns 0, or the exit code -2 (song unreadable),
// -3 (no playback device) or -4 (device would not start) after printing why on standard error.
// Should the process be ended by exit() before stopMusic, stopMusic runs first, and a device
// that is not released ends it then by endLeavingSound with exit()'s code.
int startMusic();

// Releases the device, then the decoder; only after startMusic returned 0. Returns false when the
// device did not let itself be released within half a second: it is then left to the operating
// system (the fault's line is on standard error), and the process must end by endLeavingSound.
bool stopMusic();

// Ends the process with `code` at once, without the C runtime's and the system's clean-up, which
// could run into a thread still inside the sound library. Streams are flushed first.
[[noreturn]] void endLeavingSound(int code);
