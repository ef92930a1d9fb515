/*
 * Stands between the callers and miniaudio: the linker sends calls to four functions to the
 * __wrap_ versions here, which reach the library through the __real_ names. Each wrap notes its
 * call first, then passes it on, unless a failure is armed for it. A MiniaudioCallWatch has no
 * state of its own but switches these globals, so two must not overlap: the end of either clears
 * the log and disarms both.
 */
#include "miniaudio_wraps.h"

#include "audio/music_device.h"

namespace {

// Only the main thread makes these calls (the device's thread calls none of them), so plain
// globals will do.
bool watching = false;
// MA_SUCCESS doubles as "nothing armed", so arming it lets calls through again.
ma_result deviceInitFailure = MA_SUCCESS;
ma_result deviceStartFailure = MA_SUCCESS;
std::vector<std::string> callLog;

const char* nameOf(const ma_device* device) { return device == &playbackDevice ? "playbackDevice" : "another device"; }
const char* nameOf(const ma_decoder* decoder) { return decoder == &songDecoder ? "songDecoder" : "another decoder"; }

// Only the object's address is compared, so it may be uninitialised or already released.
template <typename Object>
void note(const char* call, const Object* object) {
    if (watching) {
        callLog.push_back(std::string(call) + "(" + nameOf(object) + ")");
    }
}

}  // namespace

MiniaudioCallWatch::MiniaudioCallWatch() {
    callLog.clear();
    deviceInitFailure = deviceStartFailure = MA_SUCCESS;
    watching = true;
}

MiniaudioCallWatch::~MiniaudioCallWatch() {
    watching = false;
    deviceInitFailure = deviceStartFailure = MA_SUCCESS;
    callLog.clear();
}

void MiniaudioCallWatch::failDeviceInit(ma_result result) { deviceInitFailure = result; }
void MiniaudioCallWatch::failDeviceStart(ma_result result) { deviceStartFailure = result; }
std::vector<std::string> MiniaudioCallWatch::calls() const { return callLog; }

extern "C" {

// C linkage is needed here: --wrap matches plain symbol names, which C++ mangling would change.
ma_result __real_ma_device_init(ma_context* context, const ma_device_config* config, ma_device* device);
ma_result __real_ma_device_start(ma_device* device);
void __real_ma_device_uninit(ma_device* device);
ma_result __real_ma_decoder_uninit(ma_decoder* decoder);

// Noted before the outcome is known, so a refused call is in the log too.
ma_result __wrap_ma_device_init(ma_context* context, const ma_device_config* config, ma_device* device) {
    note("ma_device_init", device);
    return watching && deviceInitFailure != MA_SUCCESS ? deviceInitFailure
                                                       : __real_ma_device_init(context, config, device);
}

ma_result __wrap_ma_device_start(ma_device* device) {
    note("ma_device_start", device);
    return watching && deviceStartFailure != MA_SUCCESS ? deviceStartFailure : __real_ma_device_start(device);
}

void __wrap_ma_device_uninit(ma_device* device) {
    note("ma_device_uninit", device);
    __real_ma_device_uninit(device);
}

ma_result __wrap_ma_decoder_uninit(ma_decoder* decoder) {
    note("ma_decoder_uninit", decoder);
    return __real_ma_decoder_uninit(decoder);
}

}  // extern "C"
