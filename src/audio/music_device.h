// The audio library's objects behind the music, apart from audio/music.h so that only the music
// itself and the tests that drive these objects directly see the library's types.
#pragma once

#include <miniaudio.h>

// Both keep one address from start to stop: the device holds the decoder's address.
extern ma_decoder songDecoder;
extern ma_device playbackDevice;

// The device's data callback: reads the next frames of the decoder held as the device's user data.
void audioDataCallback(ma_device* device, void* output, const void* input, ma_uint32 frameCount);

// A playback device's configuration for `decoder`: its own format, channel count and rate, fed by
// audioDataCallback with the decoder as user data.
ma_device_config songDeviceConfig(ma_decoder& decoder);

// Writes the line of a device that stopped responding on standard error, once in a run.
void reportStoppedResponding();
