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

// The browser fetches a lossless FLAC copy of the same song: the same sound at about half the download.
const std::string songPath = "resources/song-150bpm.flac";

namespace {

// Hands the whole song to the page as 16-bit samples, interleaved, at its own channel count and
// rate (the song is 16-bit: they are its own samples). Read to its end a second at a time, so a
// file that does not say its length, or says more than it holds, plays what it has. False when
// it cannot be opened or holds no sound.
bool decodeSong() {
    const ma_decoder_config config = ma_decoder_config_init(ma_format_s16, 0, 0);
    ma_decoder decoder;
    if (ma_decoder_init_file(songPath.c_str(), &config, &decoder) != MA_SUCCESS) {
        return false;
    }
    const ma_uint32 channels = decoder.outputChannels;
    const ma_uint64 second = decoder.outputSampleRate;
    std::vector<ma_int16> samples;
    ma_uint64 frames = 0;
    ma_uint64 read = second;
    while (read == second) {
        samples.resize((frames + second) * channels);
        read = 0;
        ma_decoder_read_pcm_frames(&decoder, samples.data() + frames * channels, second, &read);
        frames += read;
    }
    ma_decoder_uninit(&decoder);
    if (frames == 0) {
        return false;
    }
    pageSongSetSamples(samples.data(), static_cast<int>(frames), static_cast<int>(channels),
                       static_cast<int>(second));
    return true;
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
