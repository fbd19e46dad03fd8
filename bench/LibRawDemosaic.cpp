/*
 * Demosaics one RAW file through LibRaw and hands out single samples; Open, Process and Sample
 * share one LibRaw object and must succeed in that order, since each needs what the one before
 * left there.
 */
#include "LibRawDemosaic.h"

#include <libraw/libraw.h>
#include <omp.h>

struct LibRawDemosaic::State {
    LibRaw raw;
};

LibRawDemosaic::LibRawDemosaic() : m_state(std::make_unique<State>()) {}
// Defined here, where State is complete, because unique_ptr's deleter needs the full type.
LibRawDemosaic::~LibRawDemosaic() = default;

bool LibRawDemosaic::Open(const char* path) {
    return m_state->raw.open_file(path) == LIBRAW_SUCCESS &&
           m_state->raw.unpack() == LIBRAW_SUCCESS;
}

bool LibRawDemosaic::Process(int quality, int threads) {
    omp_set_num_threads(threads);
    libraw_output_params_t& p = m_state->raw.imgdata.params;
    p.user_qual = quality;
    p.output_color = 0;
    p.use_camera_wb = 0;
    p.use_auto_wb = 0;
    p.use_camera_matrix = 0;
    for (float& m : p.user_mul)
        m = 1.0f;
    p.no_auto_bright = 1;
    p.no_auto_scale = 1;
    p.highlight = 0;
    p.gamm[0] = p.gamm[1] = 1.0;
    p.output_bps = 16;
    return m_state->raw.dcraw_process() == LIBRAW_SUCCESS;
}

std::uint16_t LibRawDemosaic::Sample(int y, int x, int k) const {
    const auto& d = m_state->raw.imgdata;
    // Pixels lie row after row, iwidth to a row: with iwidth 100, y 2 and x 5 give element 205; k
    // is 0 to 3.
    return d.image[std::size_t(y) * std::size_t(d.sizes.iwidth) + std::size_t(x)][k];
}
