// What the project readers' fuzz targets share: media probed by the tests' prober (nothing is
// opened), a main window that is never posted to, and a clock that never blocks. The clips come
// from the factory the target installs.
#pragma once

#include "tests/document/MediaTestSupport.h"

#include <memory>

namespace rf::fuzz {

class ProjectEnvironment {
public:
    ProjectEnvironment() {
        CDpiScale::SetScreenDpi(96, 96);
        CMediaBinServices services;
        services.prober = std::make_shared<FakeProber>();
        services.poster = std::make_shared<RecordingPoster>();
        services.mainWindow = reinterpret_cast<HWND>(0x10);
        SetDefaultMediaBinServices(services);
        m_clockOverride = std::make_unique<CClockOverride>(m_clock);
    }

private:
    SkippingClock m_clock;
    std::unique_ptr<CClockOverride> m_clockOverride;
};

} // namespace rf::fuzz
