#pragma once
// The wall clock in milliseconds as an unsigned 32-bit number (seconds × 1000 + microseconds / 1000,
// wrapping); 0 when the clock cannot be read. Differences of two ticks are taken modulo 2^32.
#include <cstdint>

uint32_t GetTicKCount();
