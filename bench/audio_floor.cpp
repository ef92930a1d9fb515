// What miniaudio's playback device costs on its own thread with nothing to decode: the default
// device opened in the song's own format, channel count and rate, as the piece opens it, whose
// callback leaves the library's silence in every buffer. The benchmark sets the piece's audio
// thread beside this one's, to tell the library's share from the decoder's.
//
//   bench_audio_floor SECONDS      run from the folder that holds resources/
#include "audio/music.h"

#include <miniaudio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

void leaveSilent(ma_device* /*device*/, void* /*output*/, const void* /*input*/, ma_uint32 /*frames*/) {}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc == 2 ? std::atof(argv[1]) : 0.0;
    if (seconds <= 0.0) {
        std::fprintf(stderr, "usage: %s SECONDS\n", argv[0]);
        return 2;
    }
    ma_decoder decoder;
    if (ma_decoder_init_file(songPath.c_str(), nullptr, &decoder) != MA_SUCCESS) {
        std::fprintf(stderr, "audio floor: cannot open %s\n", songPath.c_str());
        return 1;
    }
    ma_device_config config = ma_device_config_init(ma_device_type_playback);
    config.playback.format = decoder.outputFormat;
    config.playback.channels = decoder.outputChannels;
    config.sampleRate = decoder.outputSampleRate;
    config.dataCallback = leaveSilent;
    ma_decoder_uninit(&decoder);

    ma_device device;
    if (ma_device_init(nullptr, &config, &device) != MA_SUCCESS || ma_device_start(&device) != MA_SUCCESS) {
        std::fprintf(stderr, "audio floor: no playback device\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    ma_device_uninit(&device);
    return 0;
}
