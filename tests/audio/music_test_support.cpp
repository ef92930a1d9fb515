/*
 * Gives the tests a scratch world that is undone afterwards. SongFolder and EnvironmentOverride
 * change the working directory and one environment variable in their constructors and put them
 * back in their destructors. printedBy points descriptors 1 and 2 at temporary files while an
 * action runs, then reads them back, and linesNotFromBackendProbes can filter the captured text.
 * Directory, environment and descriptors belong to the whole process, so overlapping uses must end
 * in reverse order.
 */
#include "music_test_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace {

std::string makeTemporaryFolder() {
    // mkdtemp overwrites the six X's in place, so the string must be writable and afterwards holds
    // the real folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaloom-audio-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a scratch folder");
    }
    return pattern;
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void flushStandardStreams() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
}

}  // namespace

SongFolder::SongFolder()
    : path_(makeTemporaryFolder()), previousWorkingDirectory_(std::filesystem::current_path().string()) {
    std::filesystem::create_directory(std::filesystem::path(path_) / "resources");
    std::filesystem::current_path(path_);
}

SongFolder::~SongFolder() {
    // The error_code overloads report failure without throwing, which a destructor must not do.
    // The working directory is left before it is deleted.
    std::error_code ignored;
    std::filesystem::current_path(previousWorkingDirectory_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void SongFolder::writeSong(const std::string& bytes) const {
    std::ofstream out(std::filesystem::path(path_) / "resources" / "song-150bpm.wav", std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write the song");
    }
}

Printed printedBy(const std::function<void()>& action) {
    const std::string folder = std::filesystem::temp_directory_path().string();
    // The names differ only by process id, so a nested call would truncate the outer call's files.
    const std::string outPath = folder + "/tessaloom-audio-out-" + std::to_string(getpid());
    const std::string errPath = folder + "/tessaloom-audio-err-" + std::to_string(getpid());
    // Text buffered earlier must reach the original streams, or it would be counted as the
    // action's output.
    flushStandardStreams();
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0) {
        throw std::runtime_error("cannot open the capture files");
    }
    const int savedOut = dup(1);
    const int savedErr = dup(2);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);

    action();

    // Flushed while 1 and 2 still lead to the files; after the restore, buffered output would
    // escape the capture.
    flushStandardStreams();
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    Printed printed{readWholeFile(outPath), readWholeFile(errPath)};
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return printed;
}

EnvironmentOverride::EnvironmentOverride(const char* name, const char* value) : name_(name) {
    const char* previous = std::getenv(name);
    // Tells an unset variable from one set to an empty string, so each is restored as it was.
    hadPrevious_ = previous != nullptr;
    if (hadPrevious_) {
        previous_ = previous;
    }
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

EnvironmentOverride::~EnvironmentOverride() {
    if (hadPrevious_) {
        setenv(name_.c_str(), previous_.c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

std::vector<std::string> linesNotFromBackendProbes(const std::string& text) {
    static const char* const probePrefixes[] = {
        "ALSA lib ",
        "Cannot connect to server socket",
        "Cannot connect to server request channel",
        "jack server is not running",
        "JackShmReadWritePtr::~JackShmReadWritePtr",
    };
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        bool fromProbe = false;
        for (const char* prefix : probePrefixes) {
            // Searching back from position 0 matches only at the line's start: "ALSA lib x" is
            // dropped, "x ALSA lib " is kept.
            fromProbe = fromProbe || line.rfind(prefix, 0) == 0;
        }
        if (!fromProbe) {
            lines.push_back(line);
        }
    }
    return lines;
}
