// The song in the page. The audio library decodes it whole, as the desktop reads it, and the
// browser's audio output is handed all of it at once and plays it on a thread of its own, so a
// busy page cannot break it up. While it plays, the piece's clock is the song as the viewer
// hears it: the audio output's own account of which sample is at the speaker.
#pragma once

// Decodes the song and hands it to the page ahead of the start, so that the click plays it at
// once. A song that cannot be read is left for startSong to report.
void loadSong();

// Asks the browser to play the song from `offset` seconds, decoding it first if loadSong could
// not. Call inside the viewer's click, which lets sound start. Returns 0, or -2 after the song's
// "Could not load file: " line when it cannot be opened or decoded.
int startSong(double offset);

// The piece's clock, in seconds from 0 s of the piece: where the song is at the speaker. It holds
// at the start offset until the song is heard; if no sound comes out within a short wait, or a
// song once heard stands still, the page says so in one line, the output is stopped for the rest
// of this play (a song that came back late would be out of step) and the clock runs on its own
// from there. It never runs backwards.
double songClock();

// The song's place at the speaker by the audio output, or a negative number while none is heard.
double songHeardPosition();

// Stops the sound and closes the browser's audio output.
void stopSong();
