// What the browser entry tells its page and reads from it. The page (shell.html) owns the
// buttons, full screen and the text; the piece owns the clock, the song and the frames.
#pragma once

// The phases the page shows: the still title frame with its start button, the piece running,
// the piece ended (by Escape, by leaving full screen or the page, or by a tap on a picture
// playing in the page) with a button to play again, and a start that failed because the song
// could not be opened.
enum class PagePhase { Title, Playing, Ended, Failed };

// Updates window.tessaloom { phase, clock, frameTime, songPosition, startOffset } and the page's
// controls. clock is the piece's clock read as the state is published; frameTime the time the
// last frame was drawn for (its first clock reading); songPosition the song's place at the
// speaker by the audio output, or a negative number (published as null) while none is heard.
// All three count from 0 s of the piece.
void publishPageState(PagePhase phase, double clock, double frameTime, double songPosition,
                      double startOffset);

// The start time asked for in the address ("#t=31.5"), in seconds; 0 when absent or not a
// number of seconds at or above zero.
double startOffsetFromAddress();
