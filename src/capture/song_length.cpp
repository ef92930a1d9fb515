/*
 * Converts miniaudio's length in PCM frames to nanoseconds at the decoder's output rate.
 */
#include "capture/song_length.h"

#include "capture/frame_schedule.h"

#include <miniaudio.h>

std::optional<std::int64_t> songLengthNs(const std::string& path) {
    ma_decoder decoder;
    if (ma_decoder_init_file(path.c_str(), nullptr, &decoder) != MA_SUCCESS) {
        return std::nullopt;
    }
    ma_uint64 frames = 0;
    const ma_result result = ma_decoder_get_length_in_pcm_frames(&decoder, &frames);
    // Read before the decoder is released, which happens whether or not the length was found.
    const ma_uint32 rate = decoder.outputSampleRate;
    ma_decoder_uninit(&decoder);
    if (result != MA_SUCCESS || rate == 0) {
        return std::nullopt;
    }
    // Half the rate is added to round to nearest: one frame at 44100 Hz is 22675.7 ns and gives
    // 22676.
    return static_cast<std::int64_t>((frames * kNanosecondsPerSecond + rate / 2) / rate);
}
