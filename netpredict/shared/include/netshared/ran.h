#pragma once
// Uniform random numbers shared by VELDRA and ORMISK.
#include <cstdint>

// Multiplicative congruential generator on the caller's seed: returns a value in
// [0, 1) that is a multiple of 2^-23 and leaves the next seed in iseed.
float RAN(int32_t& iseed);
