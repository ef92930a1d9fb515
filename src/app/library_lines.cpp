#include "app/library_lines.h"

#include <cstdio>
#include <cstring>

#ifdef __linux__
#include <unistd.h>
#define TESSALOOM_COLLECTS_LIBRARY_LINES 1
#endif

namespace {

// libdecor 0.1 and 0.2 with no plugin directory, or an empty one.
constexpr const char* kNoisePrefixes[] = {
    "Couldn't open plugin directory: ",
    "No plugins found, falling back on no decorations",
};

}  // namespace

bool isLibraryNoise(const char* line) {
    for (const char* prefix : kNoisePrefixes) {
        if (std::strncmp(line, prefix, std::strlen(prefix)) == 0) {
            return true;
        }
    }
    return false;
}

void withoutLibraryNoise(const std::function<void()>& step) {
#ifdef TESSALOOM_COLLECTS_LIBRARY_LINES
    std::fflush(stderr);
    std::FILE* collected = std::tmpfile();  // a file, not a pipe: a long message cannot block
    const int savedError = collected != nullptr ? dup(STDERR_FILENO) : -1;
    if (savedError < 0 || dup2(fileno(collected), STDERR_FILENO) < 0) {
        if (savedError >= 0) {
            close(savedError);
        }
        if (collected != nullptr) {
            std::fclose(collected);
        }
        step();
        return;
    }
    step();
    std::fflush(stderr);
    dup2(savedError, STDERR_FILENO);
    close(savedError);
    std::rewind(collected);
    char line[1024];
    bool lineStart = true;  // a line longer than the buffer arrives in pieces, judged by its first
    bool dropping = false;
    while (std::fgets(line, sizeof line, collected) != nullptr) {
        if (lineStart) {
            dropping = isLibraryNoise(line);
        }
        if (!dropping) {
            std::fputs(line, stderr);
        }
        lineStart = std::strchr(line, '\n') != nullptr;
    }
    std::fclose(collected);
#else
    step();
#endif
}
