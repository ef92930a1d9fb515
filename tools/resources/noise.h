// Hashing and periodic gradient noise for the procedural images.
// Every lattice wraps at a whole number of cells, so a texture sampled over exactly one period
// tiles without a seam.
#pragma once

#include <cstdint>

// A well-mixed 32-bit hash of a value and a seed.
uint32_t hash32(uint32_t value, uint32_t seed);

// A deterministic value in [0, 1) for a pair of integers and a seed.
float hashUnit(int32_t a, int32_t b, uint32_t seed);

// Gradient noise in about [-1, 1] at (x, y), in lattice cells, repeating every `period` cells;
// `period` must be a power of two.
float periodicNoise(float x, float y, int period, uint32_t seed);

// Sum of `octaves` layers of periodicNoise, each twice the frequency and half the amplitude of
// the last; x and y in cells of the first layer, whose lattice repeats every `period` cells.
// The result is scaled back to about [-1, 1].
float periodicFbm(float x, float y, int period, int octaves, uint32_t seed);
