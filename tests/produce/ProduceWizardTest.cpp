// The production wizard driven as a user drives it, over the shipped profiles: the file target
// and the sharing targets with a scripted sign-in, Back, Enter and Escape from a field of every
// page, the welcome page's size, format and detailed-settings rules, the save page's name,
// folder and overwrite questions, and what the result carries.
#include "produce/ProduceWizard.h"

#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/WinApp.h"
#include "platform/web/WebBrowser.h"
#include "platform/win/NativePath.h"
#include "platform/win/TextConversion.h"
#include "produce/DlgProduceDetailedSetting.h"
#include "produce/DlgProduceDimensionWarning.h"
#include "produce/DlgProduceGIFDetailedSetting.h"
#include "produce/OAuth2LoginDlg.h"
#include "produce/OAuth2WebCtrl.h"
#include "settings/GenericOptions.h"
#include "settings/ProduceOptions.h"
#include "tests/platform/win/TempFolder.h"
#include "tests/produce/UploadFixture.h"
#include "tests/settings/DialogFixture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace test = rf::mfc::test;
namespace fs = std::filesystem;

namespace {

// The shipped type list's order and the MP4 format's sizes.
constexpr int kFileType = 0, kYouTubeType = 1, kVimeoType = 2;
constexpr int kWebmFormat = 1, kGifFormat = 2;

// Opened as binary so that the bytes come back unchanged. A file that cannot be opened gives an
// empty string.
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A browser that shows nothing: the sign-in window has one, as in the program.
class BlankBrowser final : public IWebBrowser {
public:
    // No page is ever loaded, so no redirect arises by itself; SignIn hands one to the web control
    // instead.
    void Navigate(const std::wstring&) override {}
    std::wstring CurrentUrl() const override { return {}; }
    void SetBounds(int, int, int, int) override {}
    double ZoomFactor() const override { return 1.0; }
    void SetZoomFactor(double) override {}
    void SetDropTarget(bool) override {}
    void SetSilent(bool) override {}
};

std::unique_ptr<IWebBrowser> MakeBlank(HWND, const WebBrowserOptions&, IWebBrowserEvents*) {
    return std::make_unique<BlankBrowser>();
}

// As the embedded browser when its sandbox is refused.
std::unique_ptr<IWebBrowser> RefuseBrowser(HWND, const WebBrowserOptions&, IWebBrowserEvents*) {
    // The reason is left where the sign-in window finds it, and the null return tells of the
    // failure. The same words are expected later in the text that window shows.
    WebBrowserFailure() = L"the web view's sandbox cannot start for the super-user";
    return nullptr;
}

// Holds what the wizard reads from outside its own object: the current document with its canvas,
// the stored options, the service configuration and the browser factory. A test changes these
// before it constructs a wizard, then passes Run a script that acts inside the modal loop and has
// to end it. Results are read from the wizard object and the stored options afterwards.
class ProduceWizardTest : public DialogTest {
protected:
    // Before anything opens the settings store.
    rf::test::PrivateSettings settingsStore;
    void SetUp() override {
        DialogTest::SetUp();
        // The range tip of the custom size fields needs a window and an owner, which the base
        // fixture supplies.
        app.m_pMainWnd = &tipOwner;
        SetMainFrameTipWindow(&tip);
        document.NewDocument();
        // Most tests start from this canvas. A chosen size that differs from it is what brings up
        // the dimension warning.
        Canvas(1920, 1080);
        SetCurrentDocument(&document);
        // The services are set up: the sharing targets may sign in.
        rf::test::ConfigureServices();
        CWebApp::SetBrowserFactory(&MakeBlank);
        outputFolder = fs::path(scratch.Path()) / "out";
        fs::create_directories(outputFolder);
        // The save page proposes this folder, so everything the tests produce lands in the scratch
        // folder.
        WithGroup<CGenericOptions>(options->GetGenericOptions(), [this](CGenericOptions& g) {
            g.outputFolder = CString(WidePath(outputFolder).c_str());
        });
    }
    // Undoes each global that points at a member of this fixture, before those members are
    // destroyed.
    void TearDown() override {
        CWebApp::SetBrowserFactory(nullptr);
        SetCurrentDocument(nullptr);
        SetMainFrameTipWindow(nullptr);
        app.m_pMainWnd = nullptr;
        DialogTest::TearDown();
    }
    // Call it before constructing a wizard, because construction copies the canvas size into the
    // stored frame size.
    void Canvas(int width, int height) {
        document.GetCanvasSettings().width = width;
        document.GetCanvasSettings().height = height;
    }
    // Runs the callback on the stored production options, for reading as well as writing; it
    // starts no production.
    void Produce(const std::function<void(CProduceOptions&)>& use) {
        WithGroup<CProduceOptions>(options->GetProduceOptions(), use);
    }
    // The stored size is text such as "1920x1080". It is copied out inside the callback, while the
    // group is at hand.
    CString StoredFrameSize() {
        CString size;
        Produce([&size](CProduceOptions& o) { size = o.outputVideoFrameSize; });
        return size;
    }
    CString StoredFolder() {
        CString folder;
        WithGroup<CGenericOptions>(options->GetGenericOptions(),
                                   [&folder](CGenericOptions& g) { folder = g.outputFolder; });
        return folder;
    }
    // The wizard run with the script inside its modal loop; its end code.
    INT_PTR Run(CProduceWizard& wizard, const std::function<void(CProduceWizard&)>& script) {
        // DoModal does not return until the wizard ends, so the script is registered first and run
        // from inside the loop. Each script must finish with something that closes the wizard,
        // such as Escape, Cancel or Produce.
        Answer(wizard, [&] { script(wizard); });
        const INT_PTR result = wizard.DoModal();
        // Drops answers that were queued but not used, so that a trap set for a dialog that must
        // not open cannot answer one in the next run.
        test::ClearAnswers();
        return result;
    }
    // The key pressed in the field, as the user presses it there.
    static void KeyIn(CWnd& field, UINT key) {
        // Keys go to the window with the focus, so the focus has to move first.
        field.SetFocus();
        Key(key);
    }
    // The next dimension warning counted and answered with its button.
    void AnswerWarning(UINT button) {
        // The button is captured by value because the answer runs after this function has
        // returned. It counts before it clicks, since the click ends the dialog. A test that
        // expects several warnings queues one answer for each.
        test::AnswerNextDialog([this, button](HWND hwnd) {
            test::PumpMessages();
            ++warnings;
            Click(*CWnd::FromHandle(hwnd)->GetDlgItem(static_cast<int>(button)));
        });
    }
    // The next sign-in ends with the code, or is closed.
    static void SignIn(const wchar_t* code) {
        // Queue it before the key or click that leads to the upload page, because the sign-in
        // opens while that input is being handled. A null code stands for a user who closes the
        // window.
        test::AnswerNextDialog([code](HWND hwnd) {
            auto* window = dynamic_cast<COAuth2LoginDlg*>(CWnd::FromHandle(hwnd));
            ASSERT_NE(window, nullptr);
            if (!code) {
                window->PostMessage(WM_CLOSE, 0, 0);
            } else {
                COAuth2WebCtrl* web = window->GetWebCtrl();
                // The state is taken from the web control itself, so the redirect matches the
                // sign-in under way, and the code is the part that ends up in the upload record.
                const std::wstring redirect =
                    L"https://vid.test/signed-in?state=" + web->GetState() + L"&code=" + code;
                web->CheckForResult(CString(redirect.c_str()));
            }
            test::PumpMessages();
        });
    }
    // From the welcome page to the save page with Enter in the type list.
    static void ToSavePage(CProduceWizard& w) {
        KeyIn(w.WelcomePage().TypeList(), VK_RETURN);
        // A failed assertion here leaves only this helper; the calling script goes on with its
        // next line.
        ASSERT_EQ(w.GetPageIndex(), 1);
    }

    CWinApp app{L"test_produce"};
    CTDocument document;
    TempFolder scratch;
    fs::path outputFolder;
    // Starts at 0 for each test, since each has its own fixture, but adds up over several runs
    // inside one test.
    int warnings = 0;
    const CString programFolder{RF_TEST_PROGRAM_DIR};
};

// The current entry is also made the default. The index is not checked, so a test can pass one
// outside the list on purpose.
CProfileParamList ParamList(std::vector<CString> values, int current) {
    CProfileParamList list;
    list.values = std::move(values);
    list.current = list.defaultIndex = current;
    return list;
}

} // namespace

// --- the wizard ----------------------------------------------------------------------------------

TEST_F(ProduceWizardTest, TheFileTargetProducesFromTheSavePageWithNoUploadRecord) {
    // A size other than the canvas is stored first, so that the check after construction shows it
    // being replaced.
    Produce([](CProduceOptions& o) { o.outputVideoFrameSize = L"640x360"; });
    CProduceWizard wizard(nullptr, programFolder);
    EXPECT_EQ(StoredFrameSize(), L"1920x1080") << "every production starts from the canvas";
    const INT_PTR end = Run(wizard, [&](CProduceWizard& w) {
        EXPECT_EQ(TextOf(w), L"Production Assistant");
        EXPECT_FALSE(w.BackButton().IsWindowEnabled());
        EXPECT_EQ(TextOf(w.NextButton()), L"Next >");
        EXPECT_TRUE(w.WelcomePage().IsWindowVisible());
        ToSavePage(w);
        EXPECT_TRUE(w.SavePage().IsWindowVisible());
        EXPECT_FALSE(w.WelcomePage().IsWindowVisible());
        EXPECT_TRUE(w.BackButton().IsWindowEnabled());
        // For a file target the save page is the last one, so the button already says Produce. For
        // a sharing target it still says Next.
        EXPECT_EQ(TextOf(w.NextButton()), L"Produce");
        CRFNumberEdit& name = w.SavePage().NameEdit();
        EXPECT_EQ(TextOf(name), L"Untitled");
        EXPECT_EQ(::GetFocus(), name.GetSafeHwnd());
        int from = -1, to = -1;
        name.GetSel(from, to);
        EXPECT_EQ(from, 0);
        // "Untitled" has 8 characters, so 0 to 8 covers all of it. The typing below therefore
        // replaces the name and gives "harbour", not "Untitledharbour".
        EXPECT_EQ(to, 8) << "the proposed name is selected";
        Type(L"harbour");
        Key(VK_RETURN);
    });
    ASSERT_EQ(end, IDOK);
    // The wizard object outlives its window, so the result can still be read after the modal loop
    // has ended.
    const ProduceWizardResult result = wizard.GetResult();
    EXPECT_EQ(result.target, ProduceTarget::File);
    EXPECT_TRUE(result.upload.title.IsEmpty());
    EXPECT_TRUE(result.upload.filePath.IsEmpty());
    const CProduceSettings& s = result.settings;
    // The extension comes from the profile; the user typed only the bare name.
    EXPECT_EQ(s.outputPath.str(), WidePath((outputFolder / "harbour.mp4")));
    EXPECT_EQ(s.container.str(), L"mp4");
    EXPECT_EQ(s.videoCodec.str(), L"h264");
    EXPECT_EQ(s.audioCodec.str(), L"aac");
    EXPECT_EQ(s.frameRate.str(), L"30");
    EXPECT_EQ(s.width, 1920);
    EXPECT_EQ(s.height, 1080);
    EXPECT_EQ(s.videoBitrate, 8000);
    EXPECT_EQ(s.audioBitrate, 192);
    EXPECT_EQ(s.audioSampleRate, 44100);
    EXPECT_EQ(s.audioChannels, 2);
}

TEST_F(ProduceWizardTest, ASharingTargetSignsInOverTheUploadPageWhichFinishesIt) {
    CProduceWizard wizard(nullptr, programFolder);
    const INT_PTR end = Run(wizard, [&](CProduceWizard& w) {
        ChooseEntry(w.WelcomePage().TypeList(), kVimeoType);
        ToSavePage(w);
        EXPECT_EQ(TextOf(w.NextButton()), L"Next >");
        // Set up before Enter, because the key below does not return until the sign-in window has
        // closed again.
        SignIn(L"C0DE");
        KeyIn(w.SavePage().NameEdit(), VK_RETURN);
        ASSERT_EQ(w.GetPageIndex(), 2);
        EXPECT_TRUE(w.UploadPage().IsWindowVisible());
        EXPECT_EQ(w.UploadPage().GetServiceMode(), 2);
        EXPECT_EQ(TextOf(w.NextButton()), L"Produce");
        // After the sign-in the focus is on the button and not in a field, so the test has to move
        // it to the title before typing.
        EXPECT_EQ(::GetFocus(), w.NextButton().GetSafeHwnd());
        w.UploadPage().TitleEdit().SetFocus();
        Type(L"Trip");
        Key(VK_RETURN);
    });
    ASSERT_EQ(end, IDOK);
    const ProduceWizardResult result = wizard.GetResult();
    EXPECT_EQ(result.target, ProduceTarget::Vimeo);
    EXPECT_EQ(result.upload.authorizationCode.str(), L"C0DE");
    EXPECT_EQ(result.upload.title.str(), L"Trip");
    // No privacy was picked, so this is the identifier of the first entry in the list.
    EXPECT_EQ(result.upload.categoryOrPrivacy.str(), L"anybody");
    EXPECT_EQ(result.upload.filePath.str(), WidePath((outputFolder / "Untitled.mp4")));
    // The upload record must name the very file that is rendered, so both paths are compared.
    EXPECT_EQ(result.settings.outputPath, result.upload.filePath);
}

TEST_F(ProduceWizardTest, ASignInThatDoesNotEndWithOkEndsTheWizard) {
    CProduceWizard wizard(nullptr, programFolder);
    const INT_PTR end = Run(wizard, [&](CProduceWizard& w) {
        ChooseEntry(w.WelcomePage().TypeList(), kYouTubeType);
        ToSavePage(w);
        // The script sends neither Cancel nor Escape after this: closing the sign-in has to end
        // the wizard on its own, or the run would not return.
        SignIn(nullptr);
        KeyIn(w.SavePage().NameEdit(), VK_RETURN);
    });
    EXPECT_EQ(end, IDCANCEL);
    EXPECT_EQ(wizard.GetPageIndex(), 2) << "the sign-in opened over the upload page";
}

TEST_F(ProduceWizardTest, AServiceThatIsNotSetUpIsSaidOnTheFirstPageAndNoSignInOpens) {
    // Each row takes away part of a working configuration and lists the names the note has to
    // mention. The Vimeo row empties two settings at once, so both must be named and not just the
    // first.
    const struct {
        int type;
        std::function<void()> unset;
        std::vector<std::wstring> named; // in the note
    } cases[] = {
        {kYouTubeType, [] { CYouTubeClientSecretSetting::Clear(); }, {L"client secret"}},
        {kVimeoType,
         [] {
             CUploadServiceConfig config = rf::test::ConfiguredServices();
             config.Service(CUploadServiceConfig::kVimeo).authorizationHost.Empty();
             config.Service(CUploadServiceConfig::kVimeo).clientId.Empty();
             config.Save();
         },
         {L"VimeoAuthorizationHost", L"VimeoClientId"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Restores the full configuration, since the row before has taken something away.
        rf::test::ConfigureServices();
        c.unset();
        CProduceWizard wizard(nullptr, programFolder);
        bool signInOpened = false;
        const INT_PTR end = Run(wizard, [&](CProduceWizard& w) {
            CProduceWelcomePage& page = w.WelcomePage();
            // The file type comes first to show the note hidden and the detailed button visible;
            // choosing the service must then swap the two.
            ChooseEntry(page.TypeList(), kFileType);
            EXPECT_FALSE(page.ServiceNote().IsWindowVisible());
            EXPECT_TRUE(page.DetailedButton().IsWindowVisible());
            ChooseEntry(page.TypeList(), c.type);
            ASSERT_TRUE(page.ServiceNote().IsWindowVisible());
            EXPECT_TRUE(page.IsServiceUnavailable());
            EXPECT_FALSE(page.DetailedButton().IsWindowVisible());
            const std::wstring note = page.ServiceNote().GetText().str();
            for (const std::wstring& name : c.named)
                EXPECT_NE(note.find(name), std::wstring::npos) << note;
            EXPECT_NE(note.find(L"Kestra Reelforge\\40\\Upload"), std::wstring::npos) << note;
            EXPECT_NE(note.find(L"keyring"), std::wstring::npos) << note;
            EXPECT_EQ(rf::test::SecretIn(note), L"") << "names only, never a value";
            // A trap: if a sign-in did open, it would be answered here and leave its mark in the
            // flag. Unused, it is dropped when the run ends.
            test::AnswerNextDialog([&](HWND) { signInOpened = true; });
            KeyIn(page.TypeList(), VK_RETURN);
            EXPECT_EQ(w.GetPageIndex(), 0) << "Next is refused";
            Click(w.CancelButton());
        });
        EXPECT_EQ(end, IDCANCEL);
        EXPECT_FALSE(signInOpened);
    }
}

TEST_F(ProduceWizardTest, AServiceUnsetWhileTheSavePageShowsSendsBackToAFirstPageThatSaysSo) {
    rf::test::ConfigureServices();
    CProduceWizard wizard(nullptr, programFolder);
    bool signInOpened = false;
    const INT_PTR end = Run(wizard, [&](CProduceWizard& w) {
        CProduceWelcomePage& page = w.WelcomePage();
        ChooseEntry(page.TypeList(), kYouTubeType);
        ASSERT_FALSE(page.ServiceNote().IsWindowVisible());
        ToSavePage(w);
        // The secret goes after the welcome page has let the user through. The service therefore
        // has to be checked again on leaving the save page, as the first check no longer holds.
        CYouTubeClientSecretSetting::Clear();
        test::AnswerNextDialog([&](HWND) { signInOpened = true; });
        KeyIn(w.SavePage().NameEdit(), VK_RETURN);
        // The wizard returns to the welcome page and does not stay on the save page, because the
        // note and the type list that can resolve this are there.
        EXPECT_EQ(w.GetPageIndex(), 0);
        EXPECT_TRUE(page.IsServiceUnavailable());
        ASSERT_TRUE(page.ServiceNote().IsWindowVisible());
        EXPECT_NE(page.ServiceNote().GetText().str().find(L"client secret"), std::wstring::npos);
        EXPECT_FALSE(page.DetailedButton().IsWindowVisible());
        Click(w.CancelButton());
    });
    EXPECT_EQ(end, IDCANCEL);
    EXPECT_FALSE(signInOpened);
}

TEST_F(ProduceWizardTest, ASignInWindowWithoutAWebViewSaysWhyAndBackReturnsToTheSavePage) {
    // Replaces the blank browser before the wizard is made. The teardown clears the factory
    // whichever one is set.
    CWebApp::SetBrowserFactory(&RefuseBrowser);
    CProduceWizard wizard(nullptr, programFolder);
    std::wstring reason;
    bool backShown = false;
    bool unavailable = false;
    const INT_PTR end = Run(wizard, [&](CProduceWizard& w) {
        ChooseEntry(w.WelcomePage().TypeList(), kYouTubeType);
        ToSavePage(w);
        test::AnswerNextDialog([&](HWND hwnd) {
            test::PumpMessages();
            auto* window = dynamic_cast<COAuth2LoginDlg*>(CWnd::FromHandle(hwnd));
            ASSERT_NE(window, nullptr);
            // The values are copied into outer variables because the sign-in window is gone once
            // its Back button has been clicked.
            unavailable = window->IsSignInUnavailable();
            reason = TextOf(window->ReasonText()).str();
            backShown =
                window->ReasonText().IsWindowVisible() && window->BackButton().IsWindowVisible();
            // Unlike closing the window, which cancels the whole wizard, this button leads back
            // one page and keeps the wizard open.
            Click(window->BackButton());
        });
        KeyIn(w.SavePage().NameEdit(), VK_RETURN);
        EXPECT_EQ(w.GetPageIndex(), 1) << "back on the save page, the wizard still open";
        EXPECT_TRUE(w.SavePage().IsWindowVisible());
        Click(w.CancelButton());
    });
    EXPECT_EQ(end, IDCANCEL);
    EXPECT_TRUE(unavailable);
    EXPECT_TRUE(backShown);
    // The text joins a fixed beginning to the reason the browser factory left, so the user learns
    // why and not only that it failed.
    EXPECT_NE(reason.find(L"The sign-in page cannot be shown: the web view's sandbox cannot "
                          L"start for the super-user"),
              std::wstring::npos)
        << reason;
}

TEST_F(ProduceWizardTest, BackFromEitherPageShowsTheWelcomePageWithBackDisabled) {
    CProduceWizard wizard(nullptr, programFolder);
    Run(wizard, [&](CProduceWizard& w) {
        ChooseEntry(w.WelcomePage().TypeList(), kYouTubeType);
        ToSavePage(w);
        Click(w.BackButton());
        EXPECT_EQ(w.GetPageIndex(), 0);
        EXPECT_TRUE(w.WelcomePage().IsWindowVisible());
        EXPECT_FALSE(w.SavePage().IsWindowVisible());
        EXPECT_FALSE(w.BackButton().IsWindowEnabled());
        EXPECT_EQ(TextOf(w.NextButton()), L"Next >");
        ToSavePage(w);
        // A new sign-in is queued for the second pass; the first pass went back from the save page
        // before any sign-in opened.
        SignIn(L"abc");
        Click(w.NextButton());
        ASSERT_EQ(w.GetPageIndex(), 2);
        // From page 2 Back leads to page 0, so choosing a type and signing in start again from the
        // beginning.
        Click(w.BackButton());
        EXPECT_EQ(w.GetPageIndex(), 0) << "the save page is skipped";
        EXPECT_FALSE(w.UploadPage().IsWindowVisible());
        EXPECT_FALSE(w.BackButton().IsWindowEnabled());
        Key(VK_ESCAPE);
    });
}

TEST_F(ProduceWizardTest, EscapeInAFieldOfEveryPageCancelsAndEnterMovesOn) {
    Canvas(1000, 500); // Custom: the welcome page's size fields are shown
    // The counter is the page on which Escape is pressed. Round 0 stops at once, round 1 goes one
    // page on, and round 2 also signs in. The page index left behind must equal the counter, which
    // shows that the earlier pages moved on by Enter.
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        CProduceWizard wizard(nullptr, programFolder);
        const INT_PTR end = Run(wizard, [&](CProduceWizard& w) {
            ChooseEntry(w.WelcomePage().TypeList(), kYouTubeType);
            // (The number fields keep Escape for themselves, as that control does everywhere.)
            if (page == 0)
                return KeyIn(w.WelcomePage().FormatList(), VK_ESCAPE);
            // This field exists on screen only for a custom size, which is why the canvas above
            // matches no listed one.
            KeyIn(w.WelcomePage().HeightEdit(), VK_RETURN);
            ASSERT_EQ(w.GetPageIndex(), 1) << "Enter in the custom height is Next";
            if (page == 1)
                return KeyIn(w.SavePage().NameEdit(), VK_ESCAPE);
            SignIn(L"abc");
            KeyIn(w.SavePage().NameEdit(), VK_RETURN);
            ASSERT_EQ(w.GetPageIndex(), 2);
            KeyIn(w.UploadPage().KeywordsEdit(), VK_ESCAPE);
        });
        EXPECT_EQ(end, IDCANCEL);
        EXPECT_EQ(wizard.GetPageIndex(), page);
    }
}

TEST_F(ProduceWizardTest, BuildProduceSettingsReadsTheChosenEntries) {
    // Each list has a chosen index that the settings must follow. Index 1 of the codecs gives
    // "HEVC", stored as "hevc"; "12000kbps" is read up to its digits as 12000; "-192" keeps its
    // sign. The expectations in the loop that do not come from the row rest on these values.
    CProfileParams base;
    base.fileExt = L"MP4";
    base.videoCodecs = ParamList({L"H264", L"HEVC"}, 1);
    base.videoBitrates = ParamList({L"8000", L"12000kbps"}, 1);
    base.frameRates = ParamList({L"29.97"}, 0);
    base.audioCodecs = ParamList({L"AAC"}, 0);
    base.audioSampleRates = ParamList({L"44100"}, 0);
    base.audioChannels = ParamList({L"2"}, 0);
    base.audioBitrates = ParamList({L"-192"}, 0);
    base.frameSizes = ParamList({L"1280x720", L"480x270(GIF)", L"junk"}, 1);
    base.loopCount = 3;
    // A row changes a copy of the base profile and names the stored size beside the expected
    // result. The stored size counts only when the chosen index is 0 or -1. So "9x9" is ignored at
    // index 1, where "480x270(GIF)" gives 480 by 270, while index 0 takes "640x360" from the store
    // and not the listed "1280x720". With "1280x720x5" the part before the last x still reads as
    // 1280, and the part after it is 5.
    const struct {
        const char* what;
        std::function<void(CProfileParams&)> change;
        CString stored;
        int width, height, channels;
    } rows[] = {
        {"a listed size past the first, its suffix ignored", nullptr, L"9x9", 480, 270, 2},
        {"the first listed size reads the stored one",
         [](CProfileParams& p) { p.frameSizes.current = 0; }, L"640x360", 640, 360, 2},
        {"a custom size reads the stored one", [](CProfileParams& p) { p.frameSizes.current = -1; },
         L"1000x500", 1000, 500, 2},
        {"split at the last x", [](CProfileParams& p) { p.frameSizes.current = -1; }, L"1280x720x5",
         1280, 5, 2},
        {"no digits give 0", [](CProfileParams& p) { p.frameSizes.current = 2; }, L"", 0, 0, 2},
        {"5.1 is six channels", [](CProfileParams& p) { p.audioChannels = ParamList({L"5.1"}, 0); },
         L"", 480, 270, 6},
        {"in any case", [](CProfileParams& p) { p.audioChannels = ParamList({L"5.1"}, 0); }, L"",
         480, 270, 6},
        {"a chosen index outside the list gives 0",
         [](CProfileParams& p) { p.audioChannels = ParamList({L"2"}, 4); }, L"", 480, 270, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh copy for each row, so that one row's change does not carry over to the next.
        CProfileParams params = base;
        if (row.change)
            row.change(params);
        const CProduceSettings s =
            CProduceWizard::BuildProduceSettings(params, row.stored, L"/v/a.mp4");
        EXPECT_EQ(s.width, row.width);
        EXPECT_EQ(s.height, row.height);
        EXPECT_EQ(s.audioChannels, row.channels);
        EXPECT_EQ(s.videoCodec.str(), L"hevc");
        EXPECT_EQ(s.videoBitrate, 12000);
        EXPECT_EQ(s.frameRate.str(), L"29.97");
        EXPECT_EQ(s.audioCodec.str(), L"aac");
        EXPECT_EQ(s.audioBitrate, -192);
        EXPECT_EQ(s.audioSampleRate, 44100);
        EXPECT_EQ(s.container.str(), L"MP4") << "the extension as the profile writes it";
        EXPECT_EQ(s.loopCount, 3);
        EXPECT_EQ(s.outputPath.str(), L"/v/a.mp4");
    }
    EXPECT_EQ(CProduceWizard::TargetOfType(L"IDS_GENERAL_PC_FORMAT"), ProduceTarget::File);
    EXPECT_EQ(CProduceWizard::TargetOfType(L"IDS_SHARE_TO_VIMEO"), ProduceTarget::Vimeo);
    EXPECT_EQ(CProduceWizard::TargetOfType(L"IDS_SHARE_TO_YOUTUBE"), ProduceTarget::YouTube);
    // An identifier that is neither the file type nor Vimeo counts as YouTube, so a new type in
    // the list needs its own case.
    EXPECT_EQ(CProduceWizard::TargetOfType(L"IDS_OTHER"), ProduceTarget::YouTube);
}

// --- the welcome page ----------------------------------------------------------------------------

TEST_F(ProduceWizardTest, TheCanvasSizeIsPreselectedOrCustomAndNextTakesItWithoutAWarning) {
    // The 1920x1080 canvas is found at position 3 of the size list. The 1000x500 one is not
    // listed, so the last entry, Custom, is chosen and the two number fields show the canvas
    // sides.
    const struct {
        int width, height;
        int selected; // -1: Custom
    } rows[] = {{1920, 1080, 3}, {1000, 500, -1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.width);
        Canvas(row.width, row.height);
        CProduceWizard wizard(nullptr, programFolder);
        Run(wizard, [&](CProduceWizard& w) {
            CProduceWelcomePage& page = w.WelcomePage();
            CRFComboBox& sizes = page.SizeList();
            EXPECT_EQ(sizes.GetCurSel(), row.selected < 0 ? sizes.GetCount() - 1 : row.selected);
            EXPECT_EQ(page.AreCustomFieldsShown(), row.selected < 0);
            if (row.selected < 0) {
                EXPECT_EQ(TextOf(page.WidthEdit()), L"1000");
                EXPECT_EQ(TextOf(page.HeightEdit()), L"500");
            }
            ToSavePage(w);
            Key(VK_ESCAPE);
        });
        // The size taken equals the canvas in both rows, so there is nothing to warn about.
        EXPECT_EQ(warnings, 0);
        CString expected;
        expected.Format(L"%dx%d", row.width, row.height);
        EXPECT_EQ(StoredFrameSize(), expected);
        // Can be called after the wizard was cancelled: it reads the page's choices and the stored
        // size, not the end code.
        EXPECT_EQ(wizard.BuildProduceSettings().width, row.width);
        EXPECT_EQ(wizard.BuildProduceSettings().height, row.height);
    }
}

TEST_F(ProduceWizardTest, TheTypeAndFormatListsCarryTheirTextsAndIcons) {
    CProduceWizard wizard(nullptr, programFolder);
    Run(wizard, [&](CProduceWizard& w) {
        CProduceWelcomePage& page = w.WelcomePage();
        ASSERT_EQ(page.TypeList().GetCount(), 3);
        CString text;
        // No language is installed in this test, so the list falls back to the identifier of the
        // text.
        page.TypeList().GetLBText(kFileType, text);
        EXPECT_EQ(text, L"IDS_GENERAL_PC_FORMAT") << "the identifier without a language file";
        page.FormatList().GetLBText(kGifFormat, text);
        EXPECT_EQ(text, L"IDS_FORMAT_GIF");
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(page.TypeList().GetItemIcon(i), nullptr) << i;
        EXPECT_NE(page.FormatList().GetItemIcon(0), nullptr);
        // The unit is added for display; the settings hold the bare number 8000.
        EXPECT_EQ(TextOf(page.VideoBitrateValue()), L"8000 kbps");
        EXPECT_EQ(TextOf(page.FileFormatValue()), L"MP4");
        EXPECT_FALSE(page.NoTypesNote().IsWindowVisible());
        Key(VK_ESCAPE);
    });
}

TEST_F(ProduceWizardTest, A480x270CanvasMatchesTheGifSizeWithItsSuffix) {
    Canvas(480, 270);
    CProduceWizard wizard(nullptr, programFolder);
    Run(wizard, [&](CProduceWizard& w) {
        CProduceWelcomePage& page = w.WelcomePage();
        // The size has to be matched against the canvas again when the format changes, because the
        // GIF format brings its own list with this entry.
        ChooseEntry(page.FormatList(), kGifFormat);
        CString chosen;
        page.SizeList().GetLBText(page.SizeList().GetCurSel(), chosen);
        // The suffix belongs to the entry's text and is ignored both when the canvas is matched
        // and when the width and height are read.
        EXPECT_EQ(chosen, L"480x270(GIF)");
        EXPECT_FALSE(page.AreCustomFieldsShown());
        EXPECT_EQ(TextOf(page.FileFormatValue()), L"GIF");
        ToSavePage(w);
        EXPECT_EQ(w.SavePage().GetExtension(), L".gif");
        Key(VK_ESCAPE);
    });
    EXPECT_EQ(warnings, 0);
    const CProduceSettings s = wizard.BuildProduceSettings();
    EXPECT_EQ(s.width, 480);
    EXPECT_EQ(s.height, 270);
    EXPECT_EQ(s.container.str(), L"gif");
}

TEST_F(ProduceWizardTest, OnlyADifferingSizeAsksAndDecliningStoresNothing) {
    CProduceWizard wizard(nullptr, programFolder);
    Run(wizard, [&](CProduceWizard& w) {
        ChooseEntry(w.WelcomePage().SizeList(), 0); // 640x360 on a 1920 x 1080 canvas
        // Cancel keeps the welcome page, and the stored size must still be that of the canvas: the
        // choice is stored only after the user agrees.
        AnswerWarning(CDlgProduceDimensionWarning::kCancelId);
        KeyIn(w.WelcomePage().SizeList(), VK_RETURN);
        EXPECT_EQ(warnings, 1);
        EXPECT_EQ(w.GetPageIndex(), 0);
        EXPECT_EQ(StoredFrameSize(), L"1920x1080");
        AnswerWarning(CDlgProduceDimensionWarning::kContinueId);
        KeyIn(w.WelcomePage().SizeList(), VK_RETURN);
        EXPECT_EQ(warnings, 2);
        EXPECT_EQ(w.GetPageIndex(), 1);
        EXPECT_EQ(StoredFrameSize(), L"640x360");
        Key(VK_ESCAPE);
    });
    // The first entry of the list is chosen, and for that position the size comes from the store.
    // The value written after Continue is therefore what gives 640.
    EXPECT_EQ(wizard.BuildProduceSettings().width, 640);
}

TEST_F(ProduceWizardTest, TheSizeWarningIsAskedOncePerChoiceAndAlwaysAboveTheWizard) {
    CProduceWizard wizard(nullptr, programFolder);
    // Noted inside the dialog's answer and checked after the run, when both windows are gone.
    bool owned = false, onTop = false;
    const INT_PTR end = Run(wizard, [&](CProduceWizard& w) {
        ChooseEntry(w.WelcomePage().SizeList(), 0); // 640x360 on a 1920 x 1080 canvas
        test::AnswerNextDialog([&](HWND hwnd) {
            test::PumpMessages();
            ++warnings;
            // For a popup GetParent gives its owner, so this shows that the warning was opened on
            // behalf of the wizard and not of some other window.
            owned = ::GetParent(hwnd) == w.GetSafeHwnd();
            onTop = ::GetLastActivePopup(w.GetSafeHwnd()) == hwnd && ::GetActiveWindow() == hwnd;
            // Enter reaches the assistant behind the warning, as after a click on it: it
            // must not ask a second time.
            w.PostMessage(WM_KEYDOWN, VK_RETURN, 0);
            // Delivers the posted Enter while the warning is still open, the moment at which a
            // second warning could appear.
            test::PumpMessages();
            Click(*CWnd::FromHandle(hwnd)->GetDlgItem(CDlgProduceDimensionWarning::kContinueId));
        });
        // Stays in the queue as a trap for the rest of the run. Any further warning would use it,
        // raise the count to 2 and, through Cancel, keep the wizard on the welcome page.
        AnswerWarning(CDlgProduceDimensionWarning::kCancelId); // a second one, should it come
        KeyIn(w.WelcomePage().SizeList(), VK_RETURN);
        EXPECT_EQ(warnings, 1);
        ASSERT_EQ(w.GetPageIndex(), 1);
        // Back and Next with the same choice: not asked again.
        Click(w.BackButton());
        ASSERT_EQ(w.GetPageIndex(), 0);
        KeyIn(w.WelcomePage().SizeList(), VK_RETURN);
        EXPECT_EQ(warnings, 1);
        ASSERT_EQ(w.GetPageIndex(), 1);
        // The proposed name is new in an existing folder, so no question comes between this key
        // and the end of the wizard.
        KeyIn(w.SavePage().NameEdit(), VK_RETURN); // Produce
    });
    EXPECT_EQ(end, IDOK);
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(owned) << "the warning belongs to the assistant";
    EXPECT_TRUE(onTop) << "and is what it brings to the front";
    EXPECT_EQ(StoredFrameSize(), L"640x360");
}

TEST_F(ProduceWizardTest, ACustomSideOutOfRangeShowsTheTipAndIsClampedOnLeaving) {
    Canvas(1000, 500);
    CProduceWizard wizard(nullptr, programFolder);
    Run(wizard, [&](CProduceWizard& w) {
        CProduceWelcomePage& page = w.WelcomePage();
        // While the user types, a value below 52 only brings up the tip. Correcting it at once
        // would make a number such as 300 impossible to enter, as it begins with 3 and 30.
        TypeInto(page.WidthEdit(), L"30");
        EXPECT_TRUE(tip.IsWindowVisible());
        EXPECT_EQ(tip.GetText(), CString(L"Please enter a number between 52 and 4096"));
        // Leaving the field is what corrects it: 30 becomes 52, and further down 5000 becomes
        // 4096.
        page.HeightEdit().SetFocus();
        test::PumpMessages();
        EXPECT_EQ(TextOf(page.WidthEdit()), L"52");
        EXPECT_FALSE(tip.IsWindowVisible());
        TypeInto(page.HeightEdit(), L"5000");
        page.WidthEdit().SetFocus();
        test::PumpMessages();
        EXPECT_EQ(TextOf(page.HeightEdit()), L"4096");
        // Enter straight from a field that is still out of range stores the clamped side.
        TypeInto(page.HeightEdit(), L"9");
        // The height 9 becomes 52 as Enter is handled, with no change of focus before it. The
        // result, 52x52, differs from the 1000x500 canvas, so the warning is due and has to be
        // answered.
        AnswerWarning(CDlgProduceDimensionWarning::kContinueId);
        Key(VK_RETURN);
        EXPECT_EQ(w.GetPageIndex(), 1);
        Key(VK_ESCAPE);
    });
    EXPECT_EQ(StoredFrameSize(), L"52x52");
}

TEST_F(ProduceWizardTest, AFormatChangeKeepsAListedCodecAndTakesTheNewDefaultRate) {
    // Stored before the wizard is made, so that the welcome page starts from a codec and a rate
    // that are not the defaults.
    Produce([](CProduceOptions& o) {
        o.outputVideoCodec = L"H265";
        o.outputVideoFrameRate = L"60";
    });
    CProduceWizard wizard(nullptr, programFolder);
    Run(wizard, [&](CProduceWizard& w) {
        CProduceWelcomePage& page = w.WelcomePage();
        EXPECT_EQ(TextOf(page.VideoCodecValue()), L"H265");
        // The page keeps the chosen rate as an index into the list, so the text has to be looked
        // up through it.
        EXPECT_EQ(
            page.GetProfileParams()
                .frameRates.values[static_cast<size_t>(page.GetProfileParams().frameRates.current)],
            L"60");
        // Going to WebM and back treats the two choices differently. The codec is matched against
        // the stored one again, so H265 returns with MP4. The rate falls to the format's default,
        // so the stored 60 ends as 30 once Next has saved the page.
        ChooseEntry(page.FormatList(), kWebmFormat);
        EXPECT_EQ(TextOf(page.VideoCodecValue()), L"VP8") << "WebM does not list H265";
        ChooseEntry(page.FormatList(), 0);
        EXPECT_EQ(TextOf(page.VideoCodecValue()), L"H265") << "the stored codec stayed";
        ToSavePage(w);
        Key(VK_ESCAPE);
    });
    CString rate, format;
    Produce([&](CProduceOptions& o) {
        rate = o.outputVideoFrameRate;
        format = o.outputFormat;
    });
    EXPECT_EQ(rate, L"30") << "MP4's default rate";
    EXPECT_EQ(format, L"IDS_FORMAT_MP4") << "the format's display text";
    EXPECT_EQ(wizard.BuildProduceSettings().videoCodec.str(), L"h265");
}

TEST_F(ProduceWizardTest, DetailedSettingsOpenByExtensionAndCancellingChangesNothing) {
    CProduceWizard wizard(nullptr, programFolder);
    Run(wizard, [&](CProduceWizard& w) {
        CProduceWelcomePage& page = w.WelcomePage();
        // One format for each of the two dialogs; both share a base class, through which the
        // script reaches the parameters.
        for (const int format : {0, kGifFormat}) {
            SCOPED_TRACE(format);
            ChooseEntry(page.FormatList(), format);
            // A copy and not a reference, so that a change made through the dialog would show up
            // against it.
            const CProfileParams before = page.GetProfileParams();
            bool gif = false, detailed = false;
            test::AnswerNextDialog([&](HWND hwnd) {
                CWnd* dialog = CWnd::FromHandle(hwnd);
                gif = dynamic_cast<CDlgProduceGIFDetailedSetting*>(dialog) != nullptr;
                detailed = dynamic_cast<CDlgProduceDetailedSetting*>(dialog) != nullptr;
                auto* settings = dynamic_cast<CProduceSettingDlgBase*>(dialog);
                ASSERT_NE(settings, nullptr);
                EXPECT_EQ(settings->GetProfileParams().fileExt, before.fileExt);
                // Puts a mark in the dialog's own parameters. After Cancel it must not turn up in
                // those of the page.
                settings->GetProfileParams().videoCodecs.current = 7;
                Click(settings->CancelButton());
            });
            Click(page.DetailedButton());
            EXPECT_EQ(gif, format == kGifFormat);
            EXPECT_EQ(detailed, format != kGifFormat);
            EXPECT_EQ(page.GetProfileParams().videoCodecs.current, before.videoCodecs.current);
        }
        Key(VK_ESCAPE);
    });
}

TEST_F(ProduceWizardTest, WithoutAProfileIndexThePageSaysSoAndRefusesNext) {
    // An empty folder given as the program folder, so there is no profile index to read the types
    // from.
    TempFolder empty;
    CProduceWizard wizard(nullptr, CString(empty.Path().c_str()));
    Run(wizard, [&](CProduceWizard& w) {
        CProduceWelcomePage& page = w.WelcomePage();
        EXPECT_TRUE(page.NoTypesNote().IsWindowVisible());
        EXPECT_EQ(page.TypeList().GetCount(), 0);
        EXPECT_EQ(TextOf(page.VideoCodecValue()), L"N/A");
        // With no type there is no profile to produce with, so Enter must leave the wizard where
        // it is.
        KeyIn(page.TypeList(), VK_RETURN);
        EXPECT_EQ(w.GetPageIndex(), 0);
        Key(VK_ESCAPE);
    });
}

// --- the save page -------------------------------------------------------------------------------

TEST_F(ProduceWizardTest, TheFullPathHasOneSeparatorBetweenFolderAndName) {
    const std::wstring folder = WidePath(outputFolder);
    // The folder comes without a trailing separator, with one, and as the bare root. The field
    // shows it as stored; only the joined path is made even. For the root the expected folder part
    // is empty, which gives "/Untitled.mp4" and not "//Untitled.mp4".
    for (const std::wstring& stored : {folder, folder + L"/", std::wstring(L"/")}) {
        SCOPED_TRACE(WideToUtf8(stored));
        WithGroup<CGenericOptions>(options->GetGenericOptions(), [&](CGenericOptions& g) {
            g.outputFolder = CString(stored.c_str());
        });
        CProduceWizard wizard(nullptr, programFolder);
        Run(wizard, [&](CProduceWizard& w) {
            ToSavePage(w);
            EXPECT_EQ(TextOf(w.SavePage().FolderEdit()).str(), stored);
            Key(VK_ESCAPE);
        });
        // Read after Escape: the path is built from the page's name and folder, which stay
        // readable once the window has closed.
        EXPECT_EQ(wizard.SavePage().GetFullPath().str(),
                  (stored == L"/" ? L"" : folder) + L"/Untitled.mp4");
    }
}

TEST_F(ProduceWizardTest, AnEmptyNameIsRefusedWithItsBox) {
    CProduceWizard wizard(nullptr, programFolder);
    Run(wizard, [&](CProduceWizard& w) {
        ToSavePage(w);
        // Typing an empty text leaves the field blank, in place of the proposed name.
        TypeInto(w.SavePage().NameEdit(), L"");
        test::AnswerNextMessageBox(IDOK);
        Key(VK_RETURN);
        EXPECT_EQ(w.GetPageIndex(), 1);
        ASSERT_NE(test::LastMessageBox(), nullptr);
        EXPECT_EQ(test::LastMessageBox()->text, L"RF_Please input valid file name!");
        EXPECT_EQ(test::LastMessageBox()->caption, L"Kestra Reelforge 4");
        EXPECT_EQ(test::LastMessageBox()->type, UINT(MB_OK | MB_ICONEXCLAMATION));
        Key(VK_ESCAPE);
    });
}

TEST_F(ProduceWizardTest, AMissingFolderIsMadeOnYesAndRefusedOnNoOrWhenItCannotBe) {
    const fs::path missing = outputFolder / "new" / "deeper";
    const fs::path blocker = outputFolder / "plain";
    // A plain file at this place means that no folder can be made below it, whatever rights the
    // user has.
    std::ofstream(blocker) << "x";
    CProduceWizard wizard(nullptr, programFolder);
    const INT_PTR end = Run(wizard, [&](CProduceWizard& w) {
        ToSavePage(w);
        test::AnswerNextFileDialog({WidePath((blocker / "below"))});
        Click(w.SavePage().BrowseButton());
        // Two boxes follow one another here: Yes to the question whether to create the folder,
        // then OK to the message that it failed. The answers have to be queued in that order.
        test::AnswerNextMessageBox(IDYES);
        test::AnswerNextMessageBox(IDOK);
        Key(VK_RETURN);
        EXPECT_EQ(w.GetPageIndex(), 1);
        EXPECT_EQ(test::LastMessageBox()->text,
                  L"Unable to create folder: " + WidePath((blocker / "below")) + L"/");

        test::AnswerNextFileDialog({WidePath(missing)});
        Click(w.SavePage().BrowseButton());
        EXPECT_EQ(TextOf(w.SavePage().FolderEdit()).str(), WidePath(missing));
        // No must leave the disk untouched and the page open, so that the same Enter can be
        // answered with Yes further down.
        test::AnswerNextMessageBox(IDNO);
        Key(VK_RETURN);
        EXPECT_EQ(w.GetPageIndex(), 1);
        // The message shows the folder with a separator at its end, although the field above holds
        // it without one.
        EXPECT_EQ(test::LastMessageBox()->text,
                  L"Folder:" + WidePath(missing) + L"/ Does not exist.\r\n\r\nCreate Folder?");
        EXPECT_EQ(test::LastMessageBox()->caption, L"");
        EXPECT_EQ(test::LastMessageBox()->type, UINT(MB_YESNO | MB_ICONQUESTION));
        EXPECT_FALSE(fs::exists(missing));
        // Neither "new" nor "deeper" exists, so both levels have to be made for this one answer.
        test::AnswerNextMessageBox(IDYES);
        Key(VK_RETURN);
    });
    EXPECT_EQ(end, IDOK);
    EXPECT_TRUE(fs::is_directory(missing));
}

TEST_F(ProduceWizardTest, AnExistingFileStaysAsItIsUntilTheRenderReplacesIt) {
    // Named like the proposal of the save page, so a plain Enter already meets the existing file.
    const fs::path existing = outputFolder / "Untitled.mp4";
    std::ofstream(existing) << "the earlier movie";
    const fs::path folderNamed = outputFolder / "Folder.mp4";
    // A folder with the name of the output file: it exists, so the overwrite question comes, but
    // no file can take its place even after Yes.
    fs::create_directory(folderNamed);
    CProduceWizard wizard(nullptr, programFolder);
    const INT_PTR end = Run(wizard, [&](CProduceWizard& w) {
        ToSavePage(w);
        test::AnswerNextMessageBox(IDNO);
        Key(VK_RETURN);
        EXPECT_EQ(w.GetPageIndex(), 1);
        EXPECT_EQ(test::LastMessageBox()->text,
                  L"A file with the same name already exists.\n\nChoose Yes to overwrite the "
                  L"file, and continue.\n\nChoose No to rename the file, or choose a new folder "
                  L"location.");
        EXPECT_EQ(test::LastMessageBox()->type, UINT(MB_YESNO | MB_ICONQUESTION));
        // What cannot be replaced by a file is refused.
        w.SavePage().NameEdit().SetWindowText(L"Folder");
        // Yes answers the overwrite question and OK the refusal that follows it, in that order.
        test::AnswerNextMessageBox(IDYES);
        test::AnswerNextMessageBox(IDOK);
        Key(VK_RETURN);
        EXPECT_EQ(w.GetPageIndex(), 1);
        EXPECT_EQ(test::LastMessageBox()->text,
                  L"The file you are trying to overwrite is currently in use, and therefore, "
                  L"cannot be overwritten.");
        w.SavePage().NameEdit().SetWindowText(L"Untitled");
        test::AnswerNextMessageBox(IDYES);
        Key(VK_RETURN);
    });
    EXPECT_EQ(end, IDOK);
    // Yes only lets the wizard finish. The old movie has to survive until then, so that a render
    // that never starts does not cost the user the file.
    EXPECT_EQ(Contents(existing), "the earlier movie") << "nothing is deleted before the render";
}

TEST_F(ProduceWizardTest, TheBrowsedFolderIsStoredAfterCancel) {
    const fs::path other = outputFolder / "other";
    fs::create_directory(other);
    {
        // The inner block ends the wizard's life before the last check, because the folder is
        // stored only when the page object is destroyed.
        CProduceWizard wizard(nullptr, programFolder);
        Run(wizard, [&](CProduceWizard& w) {
            ToSavePage(w);
            test::AnswerNextFileDialog({WidePath(other)});
            Click(w.SavePage().BrowseButton());
            ASSERT_NE(test::LastFileDialog(), nullptr);
            EXPECT_EQ(test::LastFileDialog()->title, L"Browse For Folder");
            EXPECT_EQ(test::LastFileDialog()->initialFolder, WidePath(outputFolder));
            // An empty list of paths stands for a folder browser that was cancelled.
            test::AnswerNextFileDialog({});
            Click(w.SavePage().BrowseButton());
            EXPECT_EQ(TextOf(w.SavePage().FolderEdit()).str(), WidePath(other))
                << "a cancelled browser keeps the folder";
            Key(VK_ESCAPE);
        });
        // The modal loop has ended but the wizard still exists, so the stored folder has not
        // changed yet.
        EXPECT_EQ(StoredFolder().str(), WidePath(outputFolder)) << "stored when the page goes";
    }
    EXPECT_EQ(StoredFolder().str(), WidePath(other));
}

TEST(OverwriteQuestion, OnlyTheFirstPlaceholderTakesThePathTheRestStaysLiteral) {
    // The path itself contains "%d", so a result that was formatted a second time would show. In
    // the third row the first "%s" takes the path, and the second "%s", the "%n" and the "%d" stay
    // as they are. A pattern without a placeholder is shown unchanged.
    const struct {
        const wchar_t* pattern;
        const wchar_t* shown;
    } rows[] = {
        {L"Replace it?", L"Replace it?"},
        {L"Replace %s?", L"Replace /a/%d.mp4?"},
        {L"%s and %s %n %d", L"/a/%d.mp4 and %s %n %d"},
        {L"100% sure: %s", L"100% sure: /a/%d.mp4"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FormatOverwriteQuestion(row.pattern, L"/a/%d.mp4").str(), row.shown);
}
