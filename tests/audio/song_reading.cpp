/*
 * Builds a shell command from quoted arguments, runs it through popen and keeps its merged output
 * and exit status, from which number() later picks fields by text search.
 */
#include "song_reading.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace {

std::string quoted(const std::string& text) {
    std::string shell = "'";
    for (const char c : text) {
        // Nothing can be escaped inside single quotes, so a quote closes the string, adds an
        // escaped quote and opens it again: it's becomes 'it'\''s'.
        shell += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return shell + "'";
}

}  // namespace

std::optional<long> SongReading::number(std::string_view name) const {
    // The reading is flat JSON as Python writes it: "name": value, with ", " between fields.
    std::string key(1, '"');
    key.append(name).append("\": ");
    const std::size_t at = output.find(key);
    if (exitStatus != 0 || at == std::string::npos) {
        return std::nullopt;
    }
    const char* value = output.c_str() + at + key.size();
    char* end = nullptr;
    const long number = std::strtol(value, &end, 10);
    // strtol consumes nothing when the value is null, so end stays at value and the result is
    // nullopt; a fraction such as 2.5 would read as 2.
    return end == value ? std::nullopt : std::optional<long>(number);
}

SongReading readSong(const std::string& recordingPath, const std::string& songPath) {
    const std::string command = quoted(TESSALOOM_PYTHON) + " " + quoted(TESSALOOM_SONG_HEARING) + " hear " +
                                quoted(recordingPath) + " " + quoted(songPath) + " 2>&1";
    SongReading reading;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
            reading.output.append(chunk, n);
        }
        const int status = pclose(pipe);
        reading.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return reading;
}
