// LibRaw's interpolations of one RAW file, behind a header of plain types (LibRaw's own type
// names clash with the platform layer's).
#pragma once

#include <cstdint>
#include <memory>

class LibRawDemosaic {
public:
    LibRawDemosaic();
    ~LibRawDemosaic();
    // Opens and unpacks the file; false when LibRaw cannot.
    bool Open(const char* path);
    // One dcraw_process at the quality (0 linear, 2 PPG, 3 AHD) on `threads` OpenMP threads,
    // without white balance, scaling or colour conversion, linear 16-bit.
    bool Process(int quality, int threads);
    // Sample k of pixel (y, x) of the last result, rows from the top.
    std::uint16_t Sample(int y, int x, int k) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
