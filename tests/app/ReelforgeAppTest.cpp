/*
 * Takes the whole application object through InitInstance and ExitInstance inside the test process
 * and checks what each leaves behind: the step trace, the registry values, the document and the
 * main frame. A test first lays out files, settings, environment and clock, and queues the answers
 * to boxes, because a box can open while InitInstance is still running. Work that the start-up
 * posts for later is seen only after PumpMessages. After a start that succeeds, the test destroys
 * the frame, clears m_pMainWnd and then calls ExitInstance. The last test leaves the application
 * out and drives a frame alone.
 */
#include "app/ReelforgeApp.h"

#include "app/CaptionButtons.h"
#include "app/ReelforgeFrame.h"
#include "app/SingleInstance.h"
#include "app/TitleBarManager.h"
#include "document/AnimationLibraryStore.h"
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/MediaInfoManager.h"
#include "document/ProjectFile.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TrackElementFactory.h"
#include "notices/HeraldClient.h"
#include "notices/HeraldValues.h"
#include "notices/InstalledProducts.h"
#include "notices/Storage.h"
#include "notices/UpdateDisplayDlg.h"
#include "notices/UpdateSerializer.h"
#include "notices/UpdateText.h"
#include "platform/mfc/InstanceWindow.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/net/ConnectionOverride.h"
#include "platform/win/Clock.h"
#include "platform/win/KernelObject.h"
#include "platform/win/TextConversion.h"
#include "settings/GenericOptions.h"
#include "settings/OptionGroupSlots.h"
#include "settings/Options.h"
#include "shell/ProductName.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/SkippingClock.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/produce/HttpsTestServer.h"

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The two stored values that tell the next start how this run ended. The initial -1 is neither the
// 1 of a running editor nor the 0 of a clean end, so a failed read cannot pass for either.
struct Marker {
    int exitUnexpected = -1;
    CString autoSaveFile;
};

// Opens its own COptions on the product key instead of using GetOptions(), which is null after
// ExitInstance. It therefore sees what was stored, both during a run and after it.
Marker ReadMarker() {
    COptions options(kProductRegistryKey);
    Marker marker;
    // Declared after options, so it is destroyed first and the group is let go while its owner
    // still exists. If the group cannot be locked, the marker keeps -1 and an empty name.
    LockedHolderGuard<CAdvancedOptions> guard(options.GetAdvancedOptions());
    if (CAdvancedOptions* advanced = guard.LockOptionsGroup()) {
        marker.exitUnexpected = advanced->GetExitUnexpected();
        marker.autoSaveFile = advanced->GetAutoSaveFile();
    }
    return marker;
}

// The trace of a full start, compared as a whole, so a step that is added, dropped or moved fails
// the test. An entry says that the step was reached, not what came of it: "recovery prompt" is
// here although the plain start queues no answer to a question.
const std::vector<std::string> kStartUp = {
    "crash handling",
    "instance semaphore",
    "exception filter",
    "command line",
    "language module",
    "main engine",
    "settings",
    "program folder",
    "theme",
    "legacy converter",
    "recovery prompt",
    "splash",
    "common controls",
    "framework",
    "GDI+",
    "notices client",
    "OLE",
    "registry key",
    "pop-up mouse hook",
    "timeline zoom units",
    "data folders",
    "document",
    "preview engine",
    "image plug-ins",
    "imaging",
    "overlay library",
    "drive list",
    "resource module",
    "exit marker set",
    "pause",
    "main frame",
    "splash hidden",
    "window layout",
    "frame shown",
    "start-up checks",
    "wheel hook",
    "usage report",
};

// What ExitInstance adds to the trace after a full start. The order matters as much as the
// entries: the auto-save file goes before the document, and the settings are saved last. A start
// that stopped early gives a shorter list, as the test of the silent first instance shows.
const std::vector<std::string> kShutdown = {
    "OLE ended",
    "notices client ended",
    "usage report unloaded",
    "instance semaphore closed",
    "undo history",
    "GDI+ ended",
    "auto-save file deleted",
    "document deleted",
    "preview engine ended",
    "main engine ended",
    "theme released",
    "window layout deleted",
    "library stores",
    "imaging ended",
    "legacy converter deleted",
    "drive list deleted",
    "settings saved",
};

class ReelforgeApp : public WindowTest {
protected:
    // The folders are made after the window support is up and released before it is taken down, so
    // a test body and its application run entirely inside their lifetime.
    void SetUp() override {
        WindowTest::SetUp();
        m_folders = std::make_unique<AppFolders>();
    }
    void TearDown() override {
        m_folders.reset();
        WindowTest::TearDown();
    }
    // Sets only the arguments and leaves the other members, such as startEngine and stopEngine, as
    // the struct makes them. The first argument stands for the program's own name, so files begin
    // at the second.
    static CReelforgeApp::Services Services(std::vector<std::wstring> arguments) {
        CReelforgeApp::Services services;
        services.arguments = std::move(arguments);
        return services;
    }
    // Copies the entries from index from onward. A size taken before ExitInstance thus separates
    // the shutdown from the start; from may equal the size, which gives an empty list, but must
    // not exceed it.
    static std::vector<std::string> Since(const std::vector<std::string>& trace, size_t from) {
        return {trace.begin() + static_cast<std::ptrdiff_t>(from), trace.end()};
    }

    std::unique_ptr<AppFolders> m_folders;
};

// One plain run from start to end: the whole start-up trace, the state it leaves, then the whole
// shutdown trace and what must be gone afterwards. The later tests check single departures from
// this run.
TEST_F(ReelforgeApp, StartsAndEndsItsServicesInOrder) {
    CReelforgeApp app(Services({L"reelforge"}));
    CSkippingClock clock;
    // Kept until the frame is gone: the preview's threads started by the start-up wait on it.
    CClockOverride useClock(clock);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.GetStepTrace(), kStartUp);
    EXPECT_GE(clock.Slept(), std::chrono::milliseconds(1000)) << "the pause before the frame";

    // What start-up left: the crash marker, the document, the frame under its class, no splash.
    EXPECT_EQ(ReadMarker().exitUnexpected, 1);
    ASSERT_NE(GetCurrentDocument(), nullptr);
    EXPECT_EQ(GetCurrentDocument()->GetChildCount(), 2) << "a new project's two tracks";
    EXPECT_EQ(GetCurrentDocument()->IsNew(), 1);
    EXPECT_NE(GetCurrentDocument()->GetMediaInfoManager()->GetWindowPoster(), nullptr)
        << "its media bin announces thumbnails to the frame made after it";
    EXPECT_EQ(GetOptions(), app.m_options);
    ASSERT_NE(app.m_pMainWnd, nullptr);
    EXPECT_EQ(FindWindowW(kMainWindowClassName, nullptr), app.m_pMainWnd->GetSafeHwnd());
    CString title;
    app.m_pMainWnd->GetWindowText(title);
    EXPECT_EQ(title, L"Kestra Reelforge 4 - Untitled.rfpjx");
    EXPECT_TRUE(app.m_pMainWnd->IsZoomed());
    EXPECT_EQ(app.m_splash.GetThread(), nullptr);
    // "wheel hook" is still in the expected trace: the step runs, but on this system version it
    // makes no hook.
    EXPECT_EQ(app.m_wheelHookMade, 0) << "this system reports 10.0";
    for (const CString& folder : GetDataFolders())
        EXPECT_TRUE(std::filesystem::is_directory(WideToUtf8(folder.view())));
    // Without a store made here, the check of Exists() at the end would pass even if the shutdown
    // step "library stores" did nothing.
    CAnimationLibraryStore::Instance(); // made on first use by a library page

    // The frame goes before the services, and the pointer is cleared so that ExitInstance does not
    // reach for a frame whose window is already destroyed.
    app.m_pMainWnd->DestroyWindow();
    app.m_pMainWnd = nullptr;
    // Taken after the frame is gone and just before ExitInstance, so that only entries added by
    // ExitInstance are compared with kShutdown.
    const size_t started = app.GetStepTrace().size();
    app.ExitInstance();
    EXPECT_EQ(Since(app.GetStepTrace(), started), kShutdown);
    // The same marker was 1 while the editor ran, so the 0 read here was written by the shutdown.
    const Marker marker = ReadMarker();
    EXPECT_EQ(marker.exitUnexpected, 0);
    EXPECT_EQ(marker.autoSaveFile, L"");
    EXPECT_EQ(GetCurrentDocument(), nullptr);
    EXPECT_EQ(GetOptions(), nullptr);
    EXPECT_FALSE(CAnimationLibraryStore::Exists());
}

// The two files share folder, stem and age and differ only in their ending, ".part-a1B2c3" against
// ".notes". One going and the other staying shows that the ending decides, not the age or the
// leading dot.
TEST_F(ReelforgeApp, StartUpRemovesWhatKilledProducesLeftInTheOutputFolder) {
    const std::string folder = m_folders->File("movies");
    std::filesystem::create_directories(folder);
    const std::string leftover = folder + "/.trip.mp4.part-a1B2c3";
    const std::string kept = folder + "/.trip.mp4.notes";
    for (const std::string& file : {leftover, kept}) {
        // The temporary stream closes at the end of this statement. Were it still open, a later
        // flush would set the modification time back to now and undo the utimensat call below.
        std::ofstream(file) << "half a movie";
        // Made before this run.
        const timespec past[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        // The array holds the access time, then the modification time, both moved back 3600
        // seconds, which is one hour.
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), past, 0), 0);
    }
    {
        // The block ends before the application is built, so the group is unlocked and these
        // options are gone by the time the application opens its own.
        COptions options(kProductRegistryKey);
        LockedHolderGuard<CGenericOptions> guard(options.GetGenericOptions());
        CGenericOptions* generic = guard.LockOptionsGroup();
        ASSERT_NE(generic, nullptr);
        generic->outputFolder = CString(Utf8ToWide(folder).c_str());
        // The application reads the settings through a COptions of its own, so the changed field
        // reaches it only by being saved.
        generic->Save();
    }
    CReelforgeApp app(Services({L"reelforge"}));
    CSkippingClock clock;
    CClockOverride useClock(clock);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(std::filesystem::exists(kept));
    app.m_pMainWnd->DestroyWindow();
    app.m_pMainWnd = nullptr;
    app.ExitInstance();
}

// The values the message centre leaves under the editor's Herald key.
void SeedHeraldText(const wchar_t* name, const std::wstring& text) {
    // A failed ASSERT_TRUE returns from this helper only: the calling test is marked as failed but
    // runs on.
    ASSERT_TRUE(QorID::RegStorage().SetString(HKEY_CURRENT_USER, HeraldKeyOf(kProductRegistryKey),
                                              name, text, KEY_ALL_ACCESS));
}

TEST_F(ReelforgeApp, APendingUpdateNeverStopsTheStart) {
    // What an answered notice leaves: the newer build published for the product.
    SeedHeraldText(kHeraldValueUpdateVersion, std::to_wstring(kBuildNumber + 1));
    SeedHeraldText(kHeraldValueUpdateAddress, L"https://download.service.test/rf");
    CReelforgeApp app(Services({L"reelforge"}));
    CSkippingClock clock;
    CClockOverride useClock(clock);
    bool asked = false;
    // A tripwire, not an expected answer. Should a dialog open during the start, it is cancelled
    // at once so that the test cannot hang on it, and asked records that it happened.
    rf::mfc::test::AnswerNextDialog([&](HWND dialog) {
        asked = true;
        ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    ASSERT_TRUE(app.InitInstance());
    EXPECT_FALSE(asked) << "no dialog before the editor";
    // "usage report" is the last entry of kStartUp, so the start ran to its end and did not merely
    // return TRUE.
    EXPECT_EQ(app.GetStepTrace().back(), "usage report");
    EXPECT_NE(std::find(app.GetStepTrace().begin(), app.GetStepTrace().end(), "start-up checks"),
              app.GetStepTrace().end());
    EXPECT_NE(app.m_pMainWnd, nullptr);
    // The queued answer is still unused. It holds asked by reference and must not be left for a
    // dialog opened later.
    rf::mfc::test::ClearAnswers();
    app.m_pMainWnd->DestroyWindow();
    app.m_pMainWnd = nullptr;
    app.ExitInstance();
    EXPECT_EQ(QorID::HeraldClient::GetHerald(), nullptr);
}

// Follows an update from its record to the browser. The registry names the installed product and
// build, manifest.xml holds the notice, the Help command opens the dialog, the dialog fetches the
// change log over HTTPS, and its download button hands the address to the opener.
TEST_F(ReelforgeApp, HelpCheckForUpdatesShowsTheNoticeWithItsChangeLogAndOpensTheDownload) {
    // Package setup's product list and the message centre's update file.
    HKEY product = nullptr;
    ASSERT_EQ(RegistryCreateMachineKeyForSetup(
                  (std::wstring(kProductsKey) + L"\\" + kHeraldProductId).c_str(), &product),
              ERROR_SUCCESS);
    const auto setText = [&](const wchar_t* name, const std::wstring& text) {
        // REG_SZ data is UTF-16 with its terminator, while wchar_t may be wider, so the bytes are
        // built explicitly. The two zero bytes are the terminator and count in the size: "ab"
        // gives 4 + 2 = 6 bytes.
        const std::string bytes = WideToUtf16LEBytes(text) + std::string(2, '\0');
        RegSetValueExW(product, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                       static_cast<DWORD>(bytes.size()));
    };
    const auto setNumber = [&](const wchar_t* name, DWORD value) {
        RegSetValueExW(product, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    };
    setText(L"name", kProductName);
    setText(L"reg_path", kProductRegistryKey);
    setNumber(L"conly", 1);
    setNumber(kInstalledBuildValue, kBuildNumber);
    // setText and setNumber hold product by reference, so neither may be called after this.
    RegCloseKey(product);
    UpdateRecord notice;
    notice.pid = kHeraldProductId;
    notice.id = L"rf-950";
    notice.title = L"Kestra Reelforge 4.1";
    notice.downloadUrl = L"https://download.service.test/rf-950";
    notice.date = L"2026-12-01";
    // Above the kBuildNumber entered as installed, so the notice is a real update. The same text
    // is expected back from the registry once the notice has been answered.
    notice.version = std::to_wstring(kBuildNumber + 17);
    notice.status = Ignored; // the silent check at start-up passes it over
    notice.changeLogUrl = L"https://news.service.test/rf-950.txt";
    const std::string update = m_folders->Data() + "/Qor Systems/QorIDHerald2/20/update";
    std::filesystem::create_directories(update);
    {
        // The inner scope closes the stream, so the manifest is completely on disk before the
        // application looks for it.
        std::ofstream file(update + "/manifest.xml", std::ios::binary);
        XmlUpdateSerializer().Write({notice}, file);
    }
    // The three belong together: the authority vouches for the server, the server answers for the
    // host named in changeLogUrl, and the override gives connections the authority's certificate
    // file and the server's port. The reply must be scripted before the dialog asks for it.
    rf::test::CTestCertificateAuthority authority;
    rf::test::CHttpsTestServer server(authority, {"news.service.test"});
    CInternetConnectionOverride route(authority.CertificateFile(), server.Port());
    server.Script(rf::test::Reply(200, "OK", "4.1.0.950\r\n- Faster preview"));
    std::vector<std::wstring> opened;
    // Collects the addresses instead of opening a browser. It refers to the local opened, so it is
    // taken out again as soon as the command has returned.
    SetWebAddressOpener([&](std::wstring_view address) {
        opened.emplace_back(address);
        return true;
    });

    CReelforgeApp app(Services({L"reelforge"}));
    ASSERT_TRUE(app.InitInstance());
    rf::mfc::test::PumpMessages();
    std::wstring changeLog;
    // Runs while the dialog is open and pumps messages so that the fetched text can reach the
    // control. It gives up after 1000 tries with 5 ms between them, at least 5 seconds, and
    // presses Download either way, so a missing change log fails a check instead of hanging the
    // test.
    rf::mfc::test::AnswerNextDialog([&](HWND dialog) {
        for (int tries = 0; tries < 1000 && changeLog.find(L"Faster") == std::wstring::npos;
             ++tries) {
            rf::mfc::test::PumpMessages();
            CString text;
            CWnd::FromHandle(dialog)->GetDlgItemText(UpdateDisplayDlg::kChangeLogId, text);
            changeLog = text.GetString();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(UpdateDisplayDlg::kDownloadId, BN_CLICKED), 0);
    });
    // SendMessage returns only after the command has been handled, dialog included, so changeLog
    // and opened are final on the next lines.
    app.m_pMainWnd->SendMessage(WM_COMMAND, kCmdCheckForUpdates, 0);
    SetWebAddressOpener(nullptr);
    EXPECT_EQ(changeLog, L"4.1.0.950\r\n- Faster preview");
    EXPECT_EQ(opened, std::vector<std::wstring>{notice.downloadUrl});
    std::wstring published;
    QorID::RegStorage().GetString(HKEY_CURRENT_USER, HeraldKeyOf(kProductRegistryKey),
                                  kHeraldValueUpdateVersion, published, KEY_READ);
    EXPECT_EQ(published, notice.version) << "the pending build is published";

    app.m_pMainWnd->DestroyWindow();
    app.m_pMainWnd = nullptr;
    app.ExitInstance();
}

// Covers both directions between the editor and the message centre: a count in the registry shows
// as a badge, and the button's command starts the centre's program. A test program takes its place
// and logs the switches it was started with.
TEST_F(ReelforgeApp, UnreadMessagesShowTheBadgeAndTheMessagesButtonStartsTheMessageCentre) {
    ASSERT_TRUE(QorID::RegStorage().SetDword(HKEY_CURRENT_USER, HeraldKeyOf(kProductRegistryKey),
                                             kHeraldValueUnreadCount, 2, KEY_ALL_ACCESS));
    SeedHeraldText(kHeraldValueLastMessageTime, L"2026-12-19-20-05-09");
    const std::string switches = m_folders->File("switches");
    // Set before the application exists, because a child process inherits the environment as it is
    // when started. Being declared before app, the three also outlast it.
    ScopedEnv herald("RF_HERALD_PROGRAM", RF_TEST_PROGRAM_DIR "/herald");
    ScopedEnv switchLog("RF_HERALD_SWITCH_LOG", switches);
    ScopedEnv noWindow("RF_HERALD_NO_WINDOW", "1");
    CReelforgeApp app(Services({L"reelforge"}));
    CSkippingClock clock;
    CClockOverride useClock(clock);
    ASSERT_TRUE(app.InitInstance());
    rf::mfc::test::PumpMessages(); // the start-up continuation reads the count
    const auto* button = dynamic_cast<const CCaptionSimpleImageButton*>(
        GetTitleBarManager()->FindButton(CTitleBarManager::kMessages));
    ASSERT_NE(button, nullptr);
    // The stored count is 2 and the badge is 1: it tells that something is unread, not how much.
    EXPECT_EQ(button->GetBadge(), 1);

    app.m_pMainWnd->SendMessage(WM_COMMAND, kCmdCheckForMessages, 0);
    // Each start of the message centre runs on its own, the two in either order; its switch log
    // tells when each has done its work.
    std::string logged;
    // Reads logged by reference, so each call judges the text read last. The newline in the
    // searched text makes sure that the switch ends its line and is not the beginning of a longer
    // one.
    const auto both = [&] {
        return logged.find("/start\n") != std::string::npos &&
               logged.find("/showui\n") != std::string::npos;
    };
    // Up to 600 rounds of 50 ms, about 30 seconds, ending early once both switches are there. The
    // log is read from its beginning each time, and a file that does not exist yet simply reads as
    // empty.
    for (int tries = 0; tries < 600 && !both(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream file(switches);
        logged.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(logged.find("/start\n"), std::string::npos) << "started once the frame exists";
    EXPECT_NE(logged.find("/showui\n"), std::string::npos);

    app.m_pMainWnd->DestroyWindow();
    app.m_pMainWnd = nullptr;
    app.ExitInstance();
}

TEST_F(ReelforgeApp, FilesOnTheCommandLineShowNoSplash) {
    const std::string project = m_folders->File("a.rfpjx");
    // An existing file with the right extension but no project inside, so the command line accepts
    // it and the later loading fails.
    std::ofstream(project) << "{}";
    CReelforgeApp app(Services({L"reelforge", Utf8ToWide(project)}));
    // The start-up continuation tries the project, which is none.
    ShownBox failed;
    // Queued before the start but used only in PumpMessages below, when the continuation tries to
    // load the file.
    AnswerNextProgramBox(IDOK, &failed);
    CSkippingClock clock;
    // Kept until the frame is gone: the preview's threads started by the start-up wait on it.
    CClockOverride useClock(clock);
    ASSERT_TRUE(app.InitInstance());
    const auto& trace = app.GetStepTrace();
    // Whole entries are compared, so "splash hidden" would not count as "splash".
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "splash"), 0);
    // Has to be read before PumpMessages: until then the request is only stored, and the
    // continuation that runs there takes it and clears hasFiles.
    EXPECT_EQ(app.m_startupFiles.projectPath, CString(Utf8ToWide(project)));
    rf::mfc::test::PumpMessages();
    EXPECT_TRUE(failed.shown);
    EXPECT_EQ(app.m_startupFiles.hasFiles, 0) << "the continuation took the request";
    app.m_pMainWnd->DestroyWindow();
    app.m_pMainWnd = nullptr;
    app.ExitInstance();
}

// The project named on the command line opens with its clips: start-up installs the element
// factories the project reader makes them with.
TEST_F(ReelforgeApp, ACommandLineProjectOpensWithItsClips) {
    const std::string project = m_folders->File("clips.rfpjx");
    {
        // The project is written with the real document classes and writer, so what is opened
        // below is what the editor itself would save. The factories are needed in this block to
        // make its track and caption.
        InstallElementFactories();
        CTDocument document;
        document.NewDocument();
        auto track = CreateTrackElement(&document, 0);
        document.AddChild(track);
        auto caption = CreateCaptionElement(&document, track.get());
        caption->SetBegin(CTimeStamp(1, 0));
        caption->SetEnd(CTimeStamp(3, 0));
        track->AddChild(caption);
        std::ofstream(project, std::ios::binary) << WriteProjectText(document, 0, 0);
    }
    // Takes back the track factory installed above. Left in place, it could let the project open
    // even if start-up installed none, and the test would prove nothing.
    SetTrackElementFactory(nullptr);
    CReelforgeApp app(Services({L"reelforge", Utf8ToWide(project)}));
    CSkippingClock clock;
    // Kept until the frame is gone: the preview's threads started by the start-up wait on it.
    CClockOverride useClock(clock);
    // The load progress dialog runs by itself.
    rf::mfc::test::AnswerNextDialog([](HWND) {});
    ASSERT_TRUE(app.InitInstance());
    rf::mfc::test::PumpMessages();
    const CTDocument* document = GetCurrentDocument();
    ASSERT_NE(document, nullptr);
    // The path tells the loaded project from the untitled document that start-up makes first.
    EXPECT_EQ(document->GetFilePath(), CString(Utf8ToWide(project)));
    // Adds up the children of all tracks, so the result does not depend on how many tracks the
    // project has or which one holds the caption. One caption was saved, so the sum must be 1.
    int clips = 0;
    for (int i = 0; i < document->GetChildCount(); ++i)
        if (const auto track = std::dynamic_pointer_cast<CTContainer>(document->GetChildAt(i)))
            clips += track->GetChildCount();
    EXPECT_EQ(clips, 1);
    app.m_pMainWnd->DestroyWindow();
    app.m_pMainWnd = nullptr;
    app.ExitInstance();
}

// After a run that did not end cleanly, Yes at the recovery question makes the auto-save the
// one start-up file, shown behind the splash; a clean exit then keeps it as the only copy.
TEST_F(ReelforgeApp, RecoveringTheLastAutoSaveMakesItTheStartUpProject) {
    const std::string folder = m_folders->File("autosave");
    std::filesystem::create_directories(folder);
    const std::string recovered = folder + "/Trip.autosave.rfpjx";
    std::ofstream(recovered) << "{}";
    const std::string media = m_folders->File("clip.mp4");
    std::ofstream(media) << "not played";
    {
        COptions options(kProductRegistryKey);
        LockedHolderGuard<CAdvancedOptions> guard(options.GetAdvancedOptions());
        CAdvancedOptions* advanced = guard.LockOptionsGroup();
        advanced->autoSaveFolder = CString(folder.c_str());
        // Folder and file name are stored apart. The start-up has to join them, which is why
        // projectPath is later compared with the full path in recovered.
        advanced->SetAutoSaveFile(L"Trip.autosave.rfpjx");
        // The value a running editor stores, left here as if that run had never reached its
        // shutdown.
        advanced->SetExitUnexpected(1);
        advanced->Save();
    }
    RegistryCloseStore();
    CReelforgeApp app(Services({L"reelforge", Utf8ToWide(media)}));
    ShownBox box;
    // The order of the two answers counts: the first goes to the recovery question inside
    // InitInstance, the second to the failure box that opens during PumpMessages.
    AnswerNextProgramBox(IDYES, &box);
    // The recovered file is no project: the continuation says so.
    ShownBox failed;
    AnswerNextProgramBox(IDOK, &failed);
    CSkippingClock clock;
    // Kept until the frame is gone: the preview's threads started by the start-up wait on it.
    CClockOverride useClock(clock);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_TRUE(box.shown);
    EXPECT_EQ(app.m_startupFiles.projectPath, CString(recovered.c_str()));
    EXPECT_EQ(app.m_startupFiles.kinds, kCommandLineKindProject);
    EXPECT_TRUE(app.m_startupFiles.mediaPaths.empty()) << "the command line's media are dropped";
    const auto& trace = app.GetStepTrace();
    const auto prompt = std::find(trace.begin(), trace.end(), "recovery prompt");
    ASSERT_NE(prompt, trace.end());
    // The media file on the command line would have kept the splash away. That it follows directly
    // shows that the recovered file does not count as a command-line request.
    EXPECT_EQ(*(prompt + 1), "splash");
    rf::mfc::test::PumpMessages();
    // The start-up continuation tried the recovered file and took the request.
    EXPECT_TRUE(failed.shown);
    EXPECT_EQ(app.m_startupFiles.hasFiles, 0);
    EXPECT_EQ(app.m_startupFiles.fromRecovery, 0);
    app.m_pMainWnd->DestroyWindow();
    app.m_pMainWnd = nullptr;
    app.ExitInstance();
    EXPECT_TRUE(std::filesystem::exists(recovered));
}

// The trace has "main engine" before "settings", so a start that fails there must leave no options
// object and no registry file, and its shutdown must not stop an engine that never ran.
TEST_F(ReelforgeApp, WithoutItsEngineSaysSoAndStopsBeforeAnySetting) {
    CReelforgeApp::Services services = Services({L"reelforge"});
    services.startEngine = [](int) -> QorVE::IQorVideoEngine* { return nullptr; };
    bool stopped = false;
    services.stopEngine = [&stopped] { stopped = true; };
    CReelforgeApp app(std::move(services));
    rf::mfc::test::AnswerNextMessageBox(IDOK);
    EXPECT_FALSE(app.InitInstance());
    const rf::mfc::test::ShownMessageBox* box = rf::mfc::test::LastMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->caption, L"Kestra Reelforge 4");
    EXPECT_EQ(box->text, L"The video engine cannot be started. Kestra Reelforge 4 will close now.");
    EXPECT_EQ(app.m_options, nullptr);
    // Called although InitInstance failed, so the shutdown has to cope with services that were
    // never made.
    app.ExitInstance();
    EXPECT_FALSE(stopped) << "no engine to end";
    EXPECT_FALSE(std::filesystem::exists(m_folders->Registry())) << "the registry is untouched";
}

// A clock whose first sleep runs a step, as when the running instance ends during a wait.
class CStepOnSleepClock final : public IClock {
public:
    // The step runs on the thread that sleeps, inside the sleep. What it captures by reference
    // must therefore live as long as the clock.
    explicit CStepOnSleepClock(std::function<void()> step) : m_step(std::move(step)) {}
    std::chrono::nanoseconds Now() const override { return m_inner.Now(); }
    void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                   std::chrono::nanoseconds deadline) override {
        m_inner.WaitUntil(wake, lock, deadline);
    }
    void SleepUntil(std::chrono::nanoseconds deadline) override {
        // The exchange empties m_step before the step is called, so it runs once, even if the step
        // itself sleeps on this clock.
        if (m_step)
            std::exchange(m_step, nullptr)();
        m_inner.SleepUntil(deadline);
    }

private:
    CSkippingClock m_inner;
    std::function<void()> m_step;
};

TEST_F(ReelforgeApp, ASecondStartWhoseFirstDoesNotAnswerSaysSoAndMakesNothing) {
    bool other = false;
    // Holding the semaphore is all that the test does as the running instance. There is no window
    // to answer, so the new start finds an instance that stays silent.
    HANDLE first = CreateInstanceSemaphore(&other);
    CReelforgeApp app(Services({L"reelforge"}));
    CSkippingClock clock;
    CClockOverride useClock(clock);
    rf::mfc::test::AnswerNextMessageBox(IDOK);
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.GetStepTrace().back(), "the running instance does not answer");
    EXPECT_GE(clock.Slept(), std::chrono::milliseconds(kSingleInstanceWaitMs))
        << "it waited for the running one to end first";
    const rf::mfc::test::ShownMessageBox* box = rf::mfc::test::LastMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->text.find(L"does not answer"), std::wstring::npos);
    EXPECT_EQ(app.m_options, nullptr);
    EXPECT_EQ(app.m_language, nullptr);
    const size_t handedOver = app.GetStepTrace().size();
    app.ExitInstance();
    // Just the two things that this start had opened when it gave up. The other entries of
    // kShutdown must be missing, because their services were never started.
    const std::vector<std::string> shutdown = {"OLE ended", "instance semaphore closed"};
    EXPECT_EQ(Since(app.GetStepTrace(), handedOver), shutdown);
    EXPECT_FALSE(std::filesystem::exists(m_folders->Registry()));
    CloseHandle(first);
}

TEST_F(ReelforgeApp, ASecondStartWhoseSilentFirstEndsStartsAsTheFirst) {
    bool other = false;
    HANDLE first = CreateInstanceSemaphore(&other);
    CReelforgeApp app(Services({L"reelforge"}));
    // Closes the only handle of the first instance during the first sleep of the wait, so the
    // application finds the semaphore free when it looks again.
    CStepOnSleepClock clock([&] { CloseHandle(first); });
    CClockOverride useClock(clock);
    ASSERT_TRUE(app.InitInstance());
    const auto& trace = app.GetStepTrace();
    EXPECT_NE(std::find(trace.begin(), trace.end(), "the running instance ended"), trace.end());
    EXPECT_EQ(trace.back(), "usage report");
    EXPECT_EQ(FindWindowW(kMainWindowClassName, nullptr), app.m_pMainWnd->GetSafeHwnd());
    // A probe for ownership: creating the semaphore once more reports another holder, which can
    // only be the application, since first is closed by now.
    HANDLE third = CreateInstanceSemaphore(&other);
    EXPECT_TRUE(other) << "the semaphore is this start's now";
    CloseHandle(third);
    app.m_pMainWnd->DestroyWindow();
    app.m_pMainWnd = nullptr;
    app.ExitInstance();
}

class Frame : public WindowTest {};

TEST_F(Frame, ComesToTheFrontUnlessProducing) {
    AppFolders folders;
    // Made with new and not deleted here, because a frame window of this framework deletes itself
    // when its window is destroyed.
    auto* frame = new CReelforgeFrame();
    ASSERT_TRUE(frame->LoadFrame(kMainFrameResource, kMainFrameStyle));
    const HWND hwnd = frame->GetSafeHwnd();
    // The reply is 1 in both states, so a second start always learns that the editor is alive;
    // production only keeps the window from being shown.
    frame->m_producing = 1;
    EXPECT_EQ(SendMessage(hwnd, WM_RF_BRING_TO_FRONT, 0, 0), 1);
    EXPECT_FALSE(frame->IsWindowVisible()) << "hidden while a production runs";
    frame->m_producing = 0;
    EXPECT_EQ(SendMessage(hwnd, WM_RF_BRING_TO_FRONT, 0, 0), 1);
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_TRUE(frame->IsZoomed());
    EXPECT_EQ(GetForegroundWindow(), hwnd);
    frame->DestroyWindow();
}

} // namespace
