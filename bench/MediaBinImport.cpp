// Imports every media file of a folder into a media bin shown in its thumbnail view (offscreen),
// serves the window's messages until every item is probed, then scrolls to the end, selects
// all and re-sorts twice; writes the longest turn of the message loop (milliseconds) of each
// phase to the report file and exits: our side of bench_media_bin.
//   media_bin_import <folder> <report file>
#include "controls/UITheme.h"
#include "document/CurrentDocument.h"
#include "document/EngineMediaProber.h"
#include "document/MediaBinLinks.h"
#include "document/MediaInfoManager.h"
#include "document/StillImageProber.h"
#include "document/TDocument.h"
#include "engine_api/Engine.h"
#include "imaging/DIBFactory.h"
#include "library/MediaBinSubWnd.h"
#include "library/MediaBinWnd.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/TextConversion.h"
#include "plugins/PlugInManager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class Poster final : public IWindowPoster {
public:
    BOOL Exists(HWND window) override { return ::IsWindow(window); }
    BOOL Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        return ::PostMessage(window, message, wParam, lParam);
    }
};

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Serves the queue until done() holds; the longest single serving of what was waiting, in
// milliseconds (a turn may hold several messages, so this errs long).
double ServeUntil(const std::function<bool()>& done) {
    double longest = 0;
    while (!done()) {
        const auto start = Clock::now();
        AfxServePendingMessages();
        longest = std::max(longest, Milliseconds(Clock::now() - start));
        // The probe worker posts as it goes.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return longest;
}

// One user action, then what it left waiting, each timed as a turn of the loop.
double Turn(const std::function<void()>& action) {
    auto start = Clock::now();
    action();
    double longest = Milliseconds(Clock::now() - start);
    start = Clock::now();
    AfxServePendingMessages();
    return std::max(longest, Milliseconds(Clock::now() - start));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: media_bin_import <folder> <report file>\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    CWinApp app(L"media_bin_import");
    if (!AfxWinInit(argc, argv))
        return 1;
    CUITheme::SetThemeFolder(CString(RF_THEME_DIR));
    CUITheme::Initialize(0);
    CreateDIBFactory();
    PlugInHostParams params;
    params.companyName = L"Qor Systems";
    params.productName = L"Kestra Reelforge 4";
    params.quiet = 1;
    static int resources = 0;
    params.resourceModule = reinterpret_cast<HINSTANCE>(&resources);
    GetPlugInManager().Init(params, 0);
    GetPlugInManager().AddFolder(Utf8ToWide(RF_PROGRAM_PLUGINS_DIR).c_str());
    GetPlugInManager().Scan(kDecoderKind);

    CMediaBinServices services;
    services.prober = std::make_shared<CEngineMediaProber>(
        QorVE::GetQorVedioEngine(QorVE::kEngineModelMain), std::make_shared<CStillImageProber>());
    services.poster = std::make_shared<Poster>();
    SetDefaultMediaBinServices(services);

    std::vector<CString> paths;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
        if (entry.is_regular_file())
            paths.push_back(CString(Utf8ToWide(entry.path().string()).c_str()));
    std::sort(paths.begin(), paths.end());

    int loaded = 0;
    double importTurn = 0, probing = 0, scrolling = 0, selecting = 0, sorting = 0;
    {
        auto* document = new CTDocument();
        document->NewDocument();
        SetCurrentDocument(document);
        CMediaInfoManager& bin = *document->GetMediaInfoManager();
        bin.SetCapacity(static_cast<int>(paths.size()));
        CMediaBinWnd page;
        page.CreateEx(0, nullptr, L"Media", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                      CRect(0, 0, 640, 900), nullptr, 0);
        page.MoveWindow(0, 0, 640, 900, TRUE);
        std::vector<CString> rejected;
        importTurn = Turn([&] { bin.ImportFiles(paths, rejected, 0); });
        probing = ServeUntil([&] {
            for (const auto& item : bin.GetItems())
                if (!item->IsProbed())
                    return false;
            return true;
        });
        CMediaBinSubWnd& view = *page.GetCurrentView();
        for (int i = 0; i < 100; ++i)
            scrolling = std::max(scrolling, Turn([&] {
                                     view.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0);
                                     view.UpdateWindow();
                                 }));
        selecting = Turn([&] {
            view.SendMessage(WM_COMMAND, MAKEWPARAM(MediaBinCmd::kSelectAll, 0), 0);
            view.UpdateWindow();
        });
        for (const UINT command : {MediaBinCmd::kSortBySize, MediaBinCmd::kDescending})
            sorting = std::max(
                sorting, Turn([&] { view.SendMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0); }));
        for (const auto& item : bin.GetItems())
            loaded += item->GetLoadState() == MediaLoadState::Loaded;
        std::ofstream(argv[2]) << bin.GetCount() << " " << loaded << " " << importTurn << " "
                               << probing << " " << scrolling << " " << selecting << " " << sorting
                               << "\n";
        bin.StopWorkers();
        page.DestroyWindow();
        SetCurrentDocument(nullptr);
        delete document;
    }
    QorVE::ShutdownQorVedioEngine();
    AfxWinTerm();
    return loaded == static_cast<int>(paths.size()) ? 0 : 1;
}
