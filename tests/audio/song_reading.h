// The song as the one song checker (tests/support/song_hearing.py) hears it in a recording: the
// program is run on the two WAV files and its JSON reading read back, field by field.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct SongReading {
    int exitStatus = -1;  // 0: read; 2: a file it could not read (the reason is in `output`)
    std::string output;   // the JSON reading, or what the program said on failing

    // A number at the reading's top level; nullopt for null or a field it does not have.
    std::optional<long> number(std::string_view name) const;
};

// Runs `song_hearing.py hear` (exact: the sink passes the song through unchanged) on a 16-bit
// stereo recording at 44.1 kHz and a 16-bit song file of one or two channels.
SongReading readSong(const std::string& recordingPath, const std::string& songPath);
