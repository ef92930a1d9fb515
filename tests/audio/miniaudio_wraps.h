// Link-time wraps of four miniaudio calls in this test program only (-Wl,--wrap), because a
// device that will not open or start cannot be had on demand, and the release order is seen
// nowhere else. Every call goes through to the library unchanged unless a test arms a failure.
#pragma once

#include <miniaudio.h>

#include <string>
#include <vector>

// While one lives: each wrapped call is logged as "ma_device_init(playbackDevice)" and the like
// (the program's own objects by name, any other as "another device" / "another decoder"), and an
// armed call returns its failure without reaching the library, as a call that failed and holds
// nothing. Disarmed and cleared again when it goes.
class MiniaudioCallWatch {
public:
    MiniaudioCallWatch();
    ~MiniaudioCallWatch();
    MiniaudioCallWatch(const MiniaudioCallWatch&) = delete;
    MiniaudioCallWatch& operator=(const MiniaudioCallWatch&) = delete;

    void failDeviceInit(ma_result result);   // every ma_device_init from now on
    void failDeviceStart(ma_result result);  // every ma_device_start from now on
    std::vector<std::string> calls() const;  // in the order they were made
};
