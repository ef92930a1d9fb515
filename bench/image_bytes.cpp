// Prints the decoded size in bytes (width x height x channels, as stbi_load returns them) of each
// image named on the command line, then their sum: the part of the memory floor that the piece
// cannot avoid holding while it uploads its textures.
#include <stb_image.h>

#include <cstdio>

int main(int argc, char** argv) {
    long long total = 0;
    for (int i = 1; i < argc; ++i) {
        int width = 0;
        int height = 0;
        int channels = 0;
        if (stbi_info(argv[i], &width, &height, &channels) == 0) {
            std::fprintf(stderr, "image bytes: cannot read %s\n", argv[i]);
            return 1;
        }
        const long long bytes = static_cast<long long>(width) * height * channels;
        std::printf("%s %dx%dx%d %lld\n", argv[i], width, height, channels, bytes);
        total += bytes;
    }
    std::printf("total %lld\n", total);
    return 0;
}
