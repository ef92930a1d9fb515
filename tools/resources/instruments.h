// The song's instruments: each call renders one hit or one note and adds it into a buffer,
// starting at frame `at`. Velocities are 0..1; pans -1 (left) .. +1 (right).
#pragma once

#include <cstddef>

#include "synth.h"

void addKick(StereoBuffer& out, size_t at, float velocity);
void addClap(StereoBuffer& out, size_t at, float velocity, uint32_t seed);
void addSnare(StereoBuffer& out, size_t at, float velocity, uint32_t seed);
void addHat(StereoBuffer& out, size_t at, float velocity, float decaySeconds, float pan,
            uint32_t seed);
void addCrash(StereoBuffer& out, size_t at, float velocity, uint32_t seed);
// Filtered noise sweeping up over `frames`, louder toward its end.
void addRiser(StereoBuffer& out, size_t at, size_t frames, float velocity, uint32_t seed);

// Saw and sine sub through a low-pass that snaps open at each note; brightness 0..1.
void addBass(StereoBuffer& out, size_t at, float seconds, float midi, float velocity,
             float brightness);
// Three detuned saws spread across the stereo field through a low-pass at `cutoffHz`.
void addPad(StereoBuffer& out, size_t at, float seconds, float midi, float velocity, float cutoffHz,
            float width);
// A short plucked note for arpeggios; brightness 0..1.
void addPluck(StereoBuffer& out, size_t at, float midi, float velocity, float pan,
              float brightness);
// The lead voice: two detuned saws and a sub-octave square with delayed vibrato.
void addLead(StereoBuffer& out, size_t at, float seconds, float midi, float velocity);
