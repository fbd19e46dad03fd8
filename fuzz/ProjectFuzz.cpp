// The project reader over any text, with clips made by the tests' clip factory and media
// probed by the tests' prober (nothing is opened), on a clock that never blocks.
#include "document/ProjectFile.h"
#include "document/TDocument.h"
#include "tests/document/MediaTestSupport.h"

#include <memory>
#include <string>

namespace {

struct Environment {
    Environment() {
        CDpiScale::SetScreenDpi(96, 96);
        CMediaBinServices services;
        services.prober = std::make_shared<FakeProber>();
        services.poster = std::make_shared<RecordingPoster>();
        services.mainWindow = reinterpret_cast<HWND>(0x10);
        SetDefaultMediaBinServices(services);
        SetTrackElementFactory(&factory);
        clockOverride = std::make_unique<CClockOverride>(clock);
    }
    FakeTrackFactory factory;
    SkippingClock clock;
    std::unique_ptr<CClockOverride> clockOverride;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static Environment environment;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CTDocument document;
    LoadProjectText(std::string(reinterpret_cast<const char*>(data), size), document, nullptr,
                    nullptr, CString(L"/nowhere/project.rfpjx"));
    return 0;
}
