#include "web/page_song.h"

#include "audio/music.h"

#include <miniaudio.h>

#include <iostream>
#include <vector>

extern "C" {
// src/web/page_song.js
bool pageSongHasSamples();
void pageSongSetSamples(const ma_int16* samples, int frames, int channels, int rate);
void pageSongStart(double offset);
double pageSongClock();
double pageSongHeardPosition();
void pageSongStop();
}

namespace {

// Hands the whole song to the page as 16-bit samples, interleaved, at its own channel count and
// rate (the song is 16-bit: they are its own samples). False when it cannot be opened or decoded.
bool decodeSong() {
    const ma_decoder_config config = ma_decoder_config_init(ma_format_s16, 0, 0);
    ma_decoder decoder;
    if (ma_decoder_init_file(songPath.c_str(), &config, &decoder) != MA_SUCCESS) {
        return false;
    }
    ma_uint64 frames = 0;
    bool decoded = ma_decoder_get_length_in_pcm_frames(&decoder, &frames) == MA_SUCCESS && frames > 0;
    if (decoded) {
        std::vector<ma_int16> samples(frames * decoder.outputChannels);
        ma_uint64 read = 0;
        decoded = ma_decoder_read_pcm_frames(&decoder, samples.data(), frames, &read) == MA_SUCCESS && read > 0;
        if (decoded) {
            pageSongSetSamples(samples.data(), static_cast<int>(read), static_cast<int>(decoder.outputChannels),
                              static_cast<int>(decoder.outputSampleRate));
        }
    }
    ma_decoder_uninit(&decoder);
    return decoded;
}

}  // namespace

void loadSong() { decodeSong(); }

int startSong(double offset) {
    if (!pageSongHasSamples() && !decodeSong()) {
        std::cerr << "Could not load file: " << songPath << std::endl;
        return -2;
    }
    pageSongStart(offset);
    return 0;
}

double songClock() { return pageSongClock(); }

double songHeardPosition() { return pageSongHeardPosition(); }

void stopSong() { pageSongStop(); }
