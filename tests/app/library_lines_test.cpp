// What a library says on standard error while it starts: its noise dropped, every other line,
// however long and however it ends, written back whole and in order.
#include "app/library_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

// Runs withoutLibraryNoise(step) with standard error sent to a file; returns what reached it.
std::string errorAfter(const std::function<void()>& step) {
    std::fflush(stderr);
    std::FILE* file = std::tmpfile();
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(file), STDERR_FILENO);
    withoutLibraryNoise(step);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        text += static_cast<char>(c);
    }
    std::fclose(file);
    return text;
}

TEST(LibraryLinesTest, DropsLibdecorsLinesAndKeepsEveryOther) {
    const std::string longOwn = "own " + std::string(3000, 'x') + "\n";
    const std::string longNoise = "No plugins found, falling back on no decorations" + std::string(3000, 'y') + "\n";
    const std::string plugins = "Couldn't open plugin directory: No such file or directory\n";
    const std::string noPlugins = "No plugins found, falling back on no decorations\n";
    struct Case {
        const char* what;
        std::string written;
        std::string expected;
    };
    const Case cases[] = {
        {"nothing", "", ""},
        {"libdecor without a plugin", plugins + noPlugins, ""},
        {"a line of its own between", plugins + "Mesa: a warning\n" + noPlugins, "Mesa: a warning\n"},
        {"a long line of its own, kept whole", longOwn + noPlugins, longOwn},
        {"a long noise line, dropped whole", longNoise + "after\n", "after\n"},
        {"a last line with no end", noPlugins + "unended", "unended"},
        {"noise named inside another line", "an error: No plugins found\n", "an error: No plugins found\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(errorAfter([&] { std::fputs(c.written.c_str(), stderr); }), c.expected);
    }
}

TEST(LibraryLinesTest, WritesStraightToTheDescriptorAreCollectedToo) {
    // libdecor and Mesa may write to descriptor 2 without C's stream.
    const std::string plugins = "Couldn't open plugin directory: No such file or directory\n";
    EXPECT_EQ(errorAfter([&] {
                  ASSERT_EQ(write(STDERR_FILENO, plugins.data(), plugins.size()), ssize_t(plugins.size()));
                  ASSERT_EQ(write(STDERR_FILENO, "kept\n", 5), 5);
              }),
              "kept\n");
}

}  // namespace
