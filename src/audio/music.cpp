#include "audio/music.h"
#include "audio/music_device.h"

#include <iostream>

ma_decoder songDecoder;
ma_device playbackDevice;

int startMusic() {
    // No decoder configuration: the file's own format, channels and rate come out unconverted.
    if (ma_decoder_init_file(songPath.c_str(), NULL, &songDecoder) != MA_SUCCESS) {
        std::cerr << "Could not load file: " << songPath << std::endl;
        return -2;
    }

    ma_device_config config = ma_device_config_init(ma_device_type_playback);
    config.playback.format = songDecoder.outputFormat;
    config.playback.channels = songDecoder.outputChannels;
    config.sampleRate = songDecoder.outputSampleRate;
    config.dataCallback = audioDataCallback;
    config.pUserData = &songDecoder;

    // A null context: the library's default backend order, which ends in its silent null backend.
    if (ma_device_init(NULL, &config, &playbackDevice) != MA_SUCCESS) {
        std::cerr << "Failed to open playback device." << std::endl;
        ma_decoder_uninit(&songDecoder);
        return -3;
    }

    if (ma_device_start(&playbackDevice) != MA_SUCCESS) {
        std::cerr << "Failed to start playback device." << std::endl;
        ma_device_uninit(&playbackDevice);
        ma_decoder_uninit(&songDecoder);
        return -4;
    }

    return 0;
}

// Runs on the device's thread. The library has already cleared the buffer, so whatever the read
// leaves unwritten (after the song's end, or with no decoder) goes out as silence.
void audioDataCallback(ma_device* device, void* output, const void* input, ma_uint32 frameCount) {
    (void)input;
    ma_decoder* decoder = static_cast<ma_decoder*>(device->pUserData);
    if (decoder == NULL) {
        return;
    }
    ma_decoder_read_pcm_frames(decoder, output, frameCount, NULL);
}

void stopMusic() {
    // The device's thread reads the decoder until the device is released, so the device goes first.
    ma_device_uninit(&playbackDevice);
    ma_decoder_uninit(&songDecoder);
}
