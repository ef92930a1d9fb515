// What the music tests share: a working folder holding resources/ for the song, a capture of what
// the process writes on its standard streams, and temporary environment changes.
#pragma once

#include <functional>
#include <string>
#include <vector>

// A fresh folder with an empty resources/ in it, made the working directory while it lives, since
// the song is opened by its relative path. Removed with everything in it at the end.
class SongFolder {
public:
    SongFolder();
    ~SongFolder();
    SongFolder(const SongFolder&) = delete;
    SongFolder& operator=(const SongFolder&) = delete;

    void writeSong(const std::string& bytes) const;

private:
    std::string path_;
    std::string previousWorkingDirectory_;
};

struct Printed {
    std::string standardOutput;
    std::string standardError;
};

// What is written to descriptors 1 and 2, by any code in the process, while `action` runs.
Printed printedBy(const std::function<void()>& action);

// Sets (or, with a null value, removes) one environment variable until it goes out of scope.
class EnvironmentOverride {
public:
    EnvironmentOverride(const char* name, const char* value);
    ~EnvironmentOverride();
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    std::string name_;
    std::string previous_;
    bool hadPrevious_;
};

// The lines of `text` that the ALSA and JACK libraries did not print while miniaudio probed them
// on a machine with neither (their complaints are theirs, not the program's).
std::vector<std::string> linesNotFromBackendProbes(const std::string& text);
