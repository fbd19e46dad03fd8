// The sensor rows the RAW decoder hands over: each sample less its black level (held at 0) in
// the channel of its colour, the other colour channels 0 and alpha 65535, as 16-bit R, G, B, A,
// for rows whose colours and black levels repeat every four columns.
#pragma once

#include <cstdint>

namespace rfmod {

struct SensorRowPattern {
    unsigned level[4] = {}; // the black level of the columns x with x % 4 == j
    int channel[4] = {};    // their channel, 0 to 2
};

// Plain loops; any processor.
void SensorRowGeneral(const SensorRowPattern& pattern, const std::uint16_t* in, int count,
                      std::uint8_t* out);
// The same bytes four pixels a step; only where the processor has AVX2.
void SensorRowAvx2(const SensorRowPattern& pattern, const std::uint16_t* in, int count,
                   std::uint8_t* out);
// The vector row where the processor has it, else the general one.
void SensorRow(const SensorRowPattern& pattern, const std::uint16_t* in, int count,
               std::uint8_t* out);

} // namespace rfmod
