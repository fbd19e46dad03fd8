/*
 * Checks the export of a project with its media into a zip file and the import of such a package,
 * from the path rules and the two dialogs down to the files on disk. The fixture sets up the
 * theme, a folder tree of its own, the options and a current document, which the code under test
 * finds through global pointers. Dialogs and message boxes are answered by handlers and replies
 * queued before the call that opens them. A test then compares the result code, the box texts, the
 * folder's content and the stored options. The longest test exports, imports, reloads and probes
 * real media.
 */
#include "app/ZipPackage.h"

#include "app/ExportToZipDlg.h"
#include "app/ImportFromZippedDlg.h"
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/CurrentDocument.h"
#include "document/EngineMediaProber.h"
#include "document/MediaInfoManager.h"
#include "document/ProjectFile.h"
#include "document/TDocument.h"
#include "document/TextHelpers.h"
#include "engine_api/Engine.h"
#include "platform/mfc/Wnd.h"
#include "platform/zip/ZipArchive.h"
#include "settings/AdvancedOptions.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"
#include "shell/MultiLanguage.h"
#include "tests/app/AnsweredBoxes.h"
#include "tests/app/AppTestSupport.h"
#include "tests/engine/TestMediaWriter.h"
#include "tests/platform/mfc/Harness.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

class ZipPackage : public WindowTest {
protected:
    // The order matters: the theme folder is set before Release and Initialize, so that the theme
    // is loaded anew from it. The options are published before the document is constructed, and
    // the document is current before a test starts.
    void SetUp() override {
        WindowTest::SetUp();
        rf::mfc::test::ClearAnswers();
        rf::mfc::test::UseManualClock(true);
        CDpiScale::SetScreenDpi(96, 96);
        CUITheme::SetThemeFolder(CString(RF_TEST_THEME_DIR));
        CUITheme::Release();
        CUITheme::Initialize(0);
        folders = std::make_unique<AppFolders>();
        options = std::make_unique<COptions>(kProgramKey);
        SetOptions(options.get());
        document = std::make_unique<CTDocument>();
        document->NewDocument();
        SetCurrentDocument(document.get());
        std::filesystem::create_directory(Here("media"));
        std::filesystem::create_directory(Here("out"));
    }
    // Takes things down in the reverse order. Each global pointer is cleared before its object is
    // freed, the bin's workers stop before the document goes, and the folders go last of the four
    // members' owners to be reset.
    void TearDown() override {
        rf::mfc::test::ClearAnswers();
        SetCurrentDocument(nullptr);
        document->GetMediaInfoManager()->StopWorkers();
        document.reset();
        SetOptions(nullptr);
        options.reset();
        folders.reset();
        rf::mfc::test::UseManualClock(false);
        WindowTest::TearDown();
    }

    std::string Here(const std::string& name) const { return folders->File(name); }
    // The name may contain a folder: "sub/b.wav" creates media/sub first. The stream is a
    // temporary, so the file is closed and complete before the path is returned. The default
    // content is only text, enough for tests that never play it.
    CString Media(const std::string& name, const std::string& bytes = "media") {
        const std::string path = Here("media/" + name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return Wide(path);
    }
    // A failed assertion here ends only this helper; the calling test goes on.
    void AddToBin(const std::vector<CString>& paths) {
        std::vector<CString> rejected;
        document->GetMediaInfoManager()->ImportFiles(paths, rejected, 0);
        ASSERT_TRUE(rejected.empty());
    }
    // Runs the given function on one options group while the guard holds its lock. The member
    // pointer picks the group's getter. When the group can't be locked the function is not called,
    // so callers start their result variable at a value the test would reject.
    template <typename Group, typename Use>
    void With(LockedHolderHandle (COptions::*holder)(), Use&& use) {
        LockedHolderGuard<Group> guard((options.get()->*holder)());
        if (Group* group = guard.LockOptionsGroup())
            use(*group);
    }
    CString ExportFolder() {
        CString folder;
        With<CAdvancedOptions>(&COptions::GetAdvancedOptions,
                               [&](CAdvancedOptions& a) { folder = a.exportFolder; });
        return folder;
    }
    // The export dialog's next run types the path and presses OK.
    static void TypeZipPathAndAccept(const CString& path) {
        // The path is captured by value because the handler runs later, when the export opens its
        // dialog and the caller's string may be gone. The WM_COMMAND with IDOK stands for a click
        // on OK. One call serves one dialog, so a second export needs a second call.
        rf::mfc::test::AnswerNextDialog([path](HWND dialog) {
            rf::mfc::test::PumpMessages();
            CWnd* window = CWnd::FromHandle(dialog);
            window->GetDlgItem(CExportToZipDlg::kPathEditId)->SetWindowText(path);
            window->SendMessage(WM_COMMAND, IDOK, 0);
        });
    }
    // Returns what is really on disk after unpacking, not the list the unpacker reports. The
    // status check is an EXPECT because the fatal ASSERT form can't be used in a function that
    // returns a value.
    static std::vector<std::string> EntriesOf(const std::string& zip, const std::string& into) {
        std::filesystem::create_directory(into);
        std::vector<std::string> written;
        EXPECT_EQ(rf::zip::UnpackArchive(zip, into, written), rf::zip::ZipStatus::kOk);
        return FilesIn(into);
    }

    std::unique_ptr<AppFolders> folders;
    std::unique_ptr<COptions> options;
    std::unique_ptr<CTDocument> document;
    // Replies for message boxes are queued here with Answer before the box appears, and the texts
    // of the boxes collect in shown.
    AnsweredBoxes boxes;
};

TEST_F(ZipPackage, ExportPathRules) {
    const std::string out = Here("out");
    // Example: "p.tar.gz" is cut at its last dot to "p.tar" and gets ".zip". "p.ZIP" is not taken
    // for the wanted extension, so it too is cut and becomes "p.zip". The folder must exist, which
    // is why the path under "absent" is refused.
    const struct Case {
        std::string typed;
        bool accepted;
        std::string path;
    } cases[] = {
        {out + "/p.zip", true, out + "/p.zip"},
        {out + "/p", true, out + "/p.zip"},            // no extension: appended
        {out + "/p.ZIP", true, out + "/p.zip"},        // the test is case-sensitive
        {out + "/p.tar.gz", true, out + "/p.tar.zip"}, // from the last dot
        {out + "/v1.2/p", false, ""},                  // a dot in a folder is no extension
        {out + "/", false, ""},
        {out + "\\", false, ""},
        {Here("absent") + "/p.zip", false, ""},
        {"/p.zip", false, ""}, // the folder part must be longer than one character
        {"p.zip", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CString accepted;
        EXPECT_EQ(CExportToZipDlg::CheckZipPath(Wide(c.typed), accepted), c.accepted);
        // For a refused path the output string is left unchecked, so callers should not count on
        // its content.
        if (c.accepted) {
            EXPECT_EQ(WideToUtf8(accepted.str()), c.path);
        }
    }
}

// The check looks at the disk as well as the text, so each row needs a real file or folder. The
// folder named folder.zip shows that the extension alone is not enough, and the last row gives a
// file where the target folder belongs.
TEST_F(ZipPackage, ImportPathRules) {
    const std::string zip = WideToUtf8(Media("p.zip").str());
    const std::string upper = WideToUtf8(Media("P.ZIP").str());
    const std::string other = WideToUtf8(Media("p.rar").str());
    const std::string bare = WideToUtf8(Media("pzip").str());
    std::filesystem::create_directory(Here("media/folder.zip"));
    const std::string out = Here("out");
    const struct Case {
        std::string zip;
        std::string folder;
        bool accepted;
    } cases[] = {
        {zip, out, true},
        {upper, out, true}, // any letter case
        {other, out, false},
        {bare, out, false}, // no dot at all
        {Here("media/absent.zip"), out, false},
        {Here("media/folder.zip"), out, false}, // a folder is no package
        {zip, Here("absent"), false},
        {zip, zip, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zip + " -> " + c.folder);
        EXPECT_EQ(CImportFromZippedDlg::CheckPaths(Wide(c.zip), Wide(c.folder)), c.accepted);
    }
}

// The split is made on the text alone, at the last separator of either kind: "/home/u\odd/p.zip"
// is cut at the final slash and keeps its backslash. "/p.zip" leaves nothing before its separator,
// so there is no folder to remember.
TEST_F(ZipPackage, TheExportFolderSplitsAtEitherSeparator) {
    const struct Case {
        const wchar_t* zip;
        bool remembered;
        const wchar_t* folder;
    } cases[] = {
        {L"/home/u/p.zip", true, L"/home/u"},
        {L"C:\\Users\\u\\p.zip", true, L"C:\\Users\\u"},
        {L"/home/u\\odd/p.zip", true, L"/home/u\\odd"},
        {L"/p.zip", false, L""},
        {L"p.zip", false, L""},
    };
    for (const Case& c : cases) {
        CString folder;
        EXPECT_EQ(ExportFolderOfZipPath(c.zip, folder), c.remembered) << c.zip;
        EXPECT_EQ(folder, CString(c.folder)) << c.zip;
    }
}

TEST_F(ZipPackage, TheExportDialogProposesTheProjectAsZipAndRefusesBadPathsInPlace) {
    // Both options are set before the dialog is built: the folder supplies the proposed path and
    // the zero leaves the check box empty.
    With<CAdvancedOptions>(&COptions::GetAdvancedOptions,
                           [&](CAdvancedOptions& a) { a.exportFolder = Wide(Here("out")); });
    With<CGenericOptions>(&COptions::GetGenericOptions,
                          [](CGenericOptions& g) { g.exportIncludeMediaBin = 0; });
    CExportToZipDlg dialog(nullptr, L"My Film.rfpjx");
    // Capturing by reference works here because the handler runs inside DoModal below, while the
    // locals still exist.
    rf::mfc::test::AnswerNextDialog([&](HWND) {
        rf::mfc::test::PumpMessages();
        CString text;
        dialog.PathEdit().GetWindowText(text);
        EXPECT_EQ(text, Wide(Here("out") + "/My Film.zip"));
        EXPECT_FALSE(dialog.IncludeAllCheck().IsChecked());
        CRect window;
        dialog.GetWindowRect(&window);
        EXPECT_EQ(window.Size(), CSize(490, 180));
        // Template (13, 7) dialog units: 13 x 6 / 4 = 19.5, rounded to 20, and 7 x 13 / 8 = 11.4,
        // rounded to 11 pixels; then 30 lower, below the title band.
        CRect label;
        // The rectangle comes in screen coordinates and has to be converted before it can be
        // compared with a place inside the dialog.
        dialog.Label().GetWindowRect(&label);
        dialog.ScreenToClient(&label);
        EXPECT_EQ(label.TopLeft(), CPoint(20, 11 + 30));
        EXPECT_EQ(::GetFocus(), dialog.OkButton().GetSafeHwnd());
        const DWORD under = rf::mfc::test::WindowPixel(dialog.Label().GetSafeHwnd(),
                                                       label.Width() - 2, label.Height() / 2);
        // The pixel has red in bits 16 to 23, but RGB puts red in the lowest byte, so the three
        // parts are taken out and put together again.
        EXPECT_EQ(RGB((under >> 16) & 0xFF, (under >> 8) & 0xFF, under & 0xFF),
                  CUITheme::GetColor086())
            << "the label's own background";

        // A path that ends in a separator has no file name, so OK is refused. The reply to the
        // message box is queued first, because SendMessage returns only after the box has been
        // answered.
        dialog.PathEdit().SetWindowText(Wide(Here("out") + "/"));
        boxes.Answer(IDOK);
        dialog.SendMessage(WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(dialog.ContinueModal()) << "a refused path keeps the dialog open";
        dialog.IncludeAllCheck().SetChecked(TRUE);
        dialog.PathEdit().SetWindowText(Wide(Here("out") + "/cut"));
        // The second OK comes from the keyboard, so the button needs the focus before Enter is
        // pressed. The path typed has no extension; GetZipPath later returns it as "cut.zip".
        dialog.OkButton().SetFocus();
        rf::mfc::test::PressKey(VK_RETURN);
        rf::mfc::test::ReleaseKey(VK_RETURN);
        rf::mfc::test::PumpMessages();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"Invalid file path or zip file name."});
    EXPECT_EQ(dialog.GetZipPath(), Wide(Here("out") + "/cut.zip"));
    int include = 0;
    With<CGenericOptions>(&COptions::GetGenericOptions,
                          [&](CGenericOptions& g) { include = g.exportIncludeMediaBin; });
    // Accepting the dialog stored the ticked box: the option was 0 at the start.
    EXPECT_EQ(include, 1);
}

TEST_F(ZipPackage, TheImportDialogKeepsItsOwnRefusalTextAndStoresTheOpenSwitch) {
    const CString zip = Media("p.zip");
    CImportFromZippedDlg dialog(nullptr);
    rf::mfc::test::AnswerNextDialog([&](HWND) {
        rf::mfc::test::PumpMessages();
        EXPECT_TRUE(dialog.OpenAfterCheck().IsChecked());
        CRect window;
        dialog.GetWindowRect(&window);
        EXPECT_EQ(window.Size(), CSize(490, 240));
        dialog.ZipEdit().SetWindowText(zip);
        // The zip path is right and only the target folder is missing, yet the box speaks of the
        // zip path. One text covers both refusals.
        dialog.TargetEdit().SetWindowText(Wide(Here("absent")));
        boxes.Answer(IDOK);
        dialog.SendMessage(WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(dialog.ContinueModal());
        dialog.TargetEdit().SetWindowText(Wide(Here("out")));
        // Unticked after the refusal, so that the accepted OK has a changed value to store.
        dialog.OpenAfterCheck().SetChecked(FALSE);
        dialog.SendMessage(WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"Invalid Zip file path."});
    EXPECT_EQ(dialog.GetZipPath(), zip);
    EXPECT_EQ(dialog.GetTargetFolder(), Wide(Here("out")));
    // Starts at 1, so the check below also fails if the options group could not be read.
    int open = 1;
    With<CGenericOptions>(&COptions::GetGenericOptions,
                          [&](CGenericOptions& g) { open = g.openProjectAfterImport; });
    EXPECT_EQ(open, 0);
}

TEST_F(ZipPackage, WithTheEnglishLanguageFileBothDialogsRefuseWithItsOneText) {
    // The language object is shared by the whole program, so the earlier one is kept and put back
    // right after the dialog closes, ahead of the check.
    const std::shared_ptr<CMultiLanguage> before = GetMultiLanguage();
    auto language = std::make_shared<CMultiLanguage>();
    language->UseTextFile(CString(RF_TEST_PROGRAM_DIR "/Languages/reelforge.ini"));
    SetMultiLanguage(language);
    CImportFromZippedDlg dialog(nullptr);
    rf::mfc::test::AnswerNextDialog([&](HWND) {
        rf::mfc::test::PumpMessages();
        boxes.Answer(IDOK);
        dialog.SendMessage(WM_COMMAND, IDOK, 0);
        // The refused OK leaves the dialog open, so the handler has to end it or DoModal would not
        // return.
        dialog.EndDialog(IDCANCEL);
    });
    dialog.DoModal();
    SetMultiLanguage(before);
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"Invalid file path or zip file name."});
}

TEST_F(ZipPackage, AnExportPacksACopyAndLeavesTheDocumentItsFileAndItsFlags) {
    // The second file lies in a subfolder, yet the archive lists it as plain "b.wav": media are
    // packed side by side at the root.
    AddToBin({Media("a.mp4"), Media("sub/b.wav", std::string(10000, 'w'))});
    // The flag is raised by hand so that a save which cleared it would show. An export must leave
    // the document modified, new and with its old path.
    document->SetModified(1);
    const CString pathBefore = document->GetFilePath();
    const std::string zip = Here("out/pack.zip");
    TypeZipPathAndAccept(Wide(zip));
    EXPECT_EQ(ExportProjectAsZip(nullptr), ZipExportResult::kExported);
    EXPECT_EQ(document->IsModified(), 1);
    EXPECT_EQ(document->IsNew(), 1);
    EXPECT_EQ(document->GetFilePath(), pathBefore);
    // The project goes into the package as a written copy, and no such file may stay beside the
    // zip.
    EXPECT_EQ(FilesIn(Here("out")), std::vector<std::string>{"pack.zip"}) << "no copy left";
    EXPECT_EQ(EntriesOf(zip, Here("unpacked")),
              (std::vector<std::string>{"Untitled.rfpjx", "a.mp4", "b.wav"}));
    // The folder of the accepted path becomes the export folder in the options.
    EXPECT_EQ(ExportFolder(), Wide(Here("out")));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ZipPackage, TwoMediaOfOneNameRefuseTheExportWithAMessage) {
    // Entries carry only the file name, so both files would become "clip.mp4" in the archive. The
    // export is refused instead of dropping or renaming one of them.
    AddToBin({Media("one/clip.mp4"), Media("two/clip.mp4")});
    TypeZipPathAndAccept(Wide(Here("out/pack.zip")));
    boxes.Answer(IDOK);
    EXPECT_EQ(ExportProjectAsZip(nullptr), ZipExportResult::kRefused);
    ASSERT_EQ(boxes.shown.size(), 1u);
    // Only the quoted name is looked for, which leaves the rest of the wording free to change.
    EXPECT_NE(boxes.shown[0].find("\"clip.mp4\""), std::string::npos);
    EXPECT_TRUE(FilesIn(Here("out")).empty());
}

// A translation is text, never a format: extra placeholders stay as they are.
class PlaceholderLanguage : public CMultiLanguage {
public:
    // Replaces the text of one id and passes the others to the base class, so the dialog keeps its
    // usual texts.
    CString GetString(const CString& section, const CString& id,
                      const CString& fallback) const override {
        if (id == CString(L"IDS_COMMON_DLG_EXPORT_ZIP_SAME_NAME"))
            return L"Twice: \"%s\" %s %d %n";
        return CMultiLanguage::GetString(section, id, fallback);
    }
};

// The first %s takes the file name and the rest stays as typed. Used as a printf format, the
// leftover %s, %d and %n would read arguments that nobody passed.
TEST_F(ZipPackage, TheSameNameMessageFillsItsOnePlaceholderWhateverTheTranslationHolds) {
    const std::shared_ptr<CMultiLanguage> before = GetMultiLanguage();
    SetMultiLanguage(std::make_shared<PlaceholderLanguage>());
    AddToBin({Media("one/clip.mp4"), Media("two/clip.mp4")});
    TypeZipPathAndAccept(Wide(Here("out/pack.zip")));
    boxes.Answer(IDOK);
    EXPECT_EQ(ExportProjectAsZip(nullptr), ZipExportResult::kRefused);
    SetMultiLanguage(before);
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"Twice: \"clip.mp4\" %s %d %n"});
}

TEST_F(ZipPackage, AnExistingPackageIsReplacedOnlyOnYes) {
    AddToBin({Media("a.mp4")});
    const std::string zip = Here("out/pack.zip");
    std::ofstream(zip) << "previous";
    TypeZipPathAndAccept(Wide(zip));
    // The No goes to the overwrite question, not to the export dialog, which its own handler has
    // already accepted. The result is kCancelled, distinct from kRefused for media with the same
    // name.
    boxes.Answer(IDNO);
    EXPECT_EQ(ExportProjectAsZip(nullptr), ZipExportResult::kCancelled);
    EXPECT_EQ(ReadAll(zip), "previous");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0],
              "This file already exists:\n" + zip + "\n\nDo you want to overwrite it?");
    // The first handler has been used up, so the path is typed again for the second run.
    TypeZipPathAndAccept(Wide(zip));
    boxes.Answer(IDYES);
    EXPECT_EQ(ExportProjectAsZip(nullptr), ZipExportResult::kExported);
    EXPECT_NE(ReadAll(zip), "previous");
}

TEST_F(ZipPackage, AFailedPackIsShownAndLeavesNoCopy) {
    AddToBin({Media("a.mp4")});
    // The bin still lists the file, so the export starts and fails only when the packer wants to
    // read it.
    std::filesystem::remove(Here("media/a.mp4")); // gone after the import
    TypeZipPathAndAccept(Wide(Here("out/pack.zip")));
    boxes.Answer(IDOK);
    EXPECT_EQ(ExportProjectAsZip(nullptr), ZipExportResult::kFailed);
    EXPECT_EQ(boxes.shown,
              std::vector<std::string>{"The project could not be exported as a zip file."});
    // After the failure neither a partial zip nor the project copy may remain.
    EXPECT_TRUE(FilesIn(Here("out")).empty());
}

TEST_F(ZipPackage, WithoutTheWholeBinOnlyTimelineMediaArePacked) {
    AddToBin({Media("unused.mp4")});
    ZipPackageContents contents;
    CString repeated;
    // The second argument chooses between the timeline's media and the whole bin. The file is in
    // the bin but on no timeline, so 0 gives an empty list and 1 gives its path.
    ASSERT_TRUE(CollectPackageContents(*document, 0, contents, repeated));
    EXPECT_TRUE(contents.mediaPaths.empty());
    ASSERT_TRUE(CollectPackageContents(*document, 1, contents, repeated));
    EXPECT_EQ(contents.mediaPaths, std::vector<CString>{Wide(Here("media/unused.mp4"))});
    // A document that was never saved is packed under its default name.
    EXPECT_EQ(contents.projectEntry, CString(L"Untitled.rfpjx"));
}

TEST_F(ZipPackage, ARoundTripIntoAnEmptyFolderOpensAnEqualProjectWhoseMediaPlay) {
    using namespace rf::testmedia;
    MediaSpec video;
    video.container = Container::Mp4H264Aac;
    std::string reason;
    // Encoders depend on the machine, so the test is skipped with the reason instead of failing
    // where they are absent.
    if (!EncodersAvailable(video, &reason))
        GTEST_SKIP() << reason;
    ASSERT_TRUE(WriteMedia(Here("media/clip.mp4"), video, &reason)) << reason;
    MediaSpec tone;
    tone.container = Container::Wav;
    tone.withVideo = false;
    std::filesystem::create_directory(Here("media/sound"));
    ASSERT_TRUE(WriteMedia(Here("media/sound/tone.wav"), tone, &reason)) << reason;
    // Whole even seconds: the package keeps file times in two-second steps, and the media bin
    // writes each file's time into the project.
    const auto stamp = std::chrono::floor<std::chrono::hours>(
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(50));
    // A whole hour is 3600 seconds, an even number, so two-second steps lose nothing. The times
    // are set before the import into the bin, which would otherwise take up the earlier ones.
    for (const char* file : {"media/clip.mp4", "media/sound/tone.wav"})
        std::filesystem::last_write_time(Here(file), stamp);
    AddToBin({Wide(Here("media/clip.mp4")), Wide(Here("media/sound/tone.wav"))});
    const std::string zip = Here("out/film.zip");
    TypeZipPathAndAccept(Wide(zip));
    ASSERT_EQ(ExportProjectAsZip(nullptr), ZipExportResult::kExported);

    const std::string target = Here("fresh");
    std::filesystem::create_directory(target);
    const ZipImportResult result = UnpackZippedProject(Wide(zip), Wide(target));
    ASSERT_TRUE(result.unpacked);
    EXPECT_EQ(result.projectPath, Wide(target + "/Untitled.rfpjx"));
    // Compared inside EXPECT_TRUE, so that a mismatch does not print two whole video files.
    EXPECT_TRUE(ReadAll(target + "/clip.mp4") == ReadAll(Here("media/clip.mp4")));

    CTDocument opened;
    ASSERT_EQ(LoadProjectText(ReadAll(target + "/Untitled.rfpjx"), opened, nullptr, nullptr,
                              result.projectPath),
              ProjectLoadResult::kLoaded);
    // Both documents are written with the same arguments. The texts match although the media lie
    // in different folders, so a change that put absolute folders into this text would break the
    // test.
    EXPECT_EQ(WriteProjectText(opened, 1, 0), WriteProjectText(*document, 1, 0));
    CMediaInfoManager* bin = opened.GetMediaInfoManager();
    ASSERT_EQ(bin->GetCount(), 2);
    CEngineMediaProber prober(QorVE::GetQorVedioEngine(QorVE::kEngineModelMain), nullptr);
    for (const auto& item : bin->GetItems()) {
        SCOPED_TRACE(WideToUtf8(item->GetPath().str()));
        // Both items must point into the target folder, including the tone, which came from
        // media/sound before it was packed.
        EXPECT_EQ(WideToUtf8(GetFolderPart(item->GetPath()).str()), target);
        // The loader had no prober: its load finished without facts.
        item->SetProbed(0);
        EXPECT_TRUE(item->ProbeWith(prober));
        // 60 frames at 30 per second are 2 seconds; the bound of 1.5 leaves room for small
        // differences in length between containers.
        EXPECT_GT(item->GetDuration(), 1.5) << "60 frames at 30 per second";
    }
    // This document is local, so the fixture's teardown does not stop its workers.
    bin->StopWorkers();
}

TEST_F(ZipPackage, AHostilePackageIsRefusedWithAMessageAndAProjectBelowTheRootIsNotOpened) {
    std::filesystem::create_directory(Here("target"));
    std::ofstream(Here("media/p.rfpjx")) << "{}";
    const std::string hostile = Here("hostile.zip");
    // From inside target, "../p.rfpjx" leads to the folder above, and that is where the later
    // check looks for a stray file.
    ASSERT_EQ(rf::zip::PackFiles(hostile, {{Here("media/p.rfpjx"), "../p.rfpjx", true}}),
              rf::zip::ZipStatus::kOk);
    boxes.Answer(IDOK);
    EXPECT_FALSE(UnpackZippedProject(Wide(hostile), Wide(Here("target"))).unpacked);
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"This zip file was not imported: some of its "
                                                    "files would be written outside the chosen "
                                                    "folder."});
    EXPECT_FALSE(std::filesystem::exists(Here("p.rfpjx")));

    const std::string nested = Here("nested.zip");
    ASSERT_EQ(rf::zip::PackFiles(nested, {{Here("media/p.rfpjx"), "deep/p.rfpjx", true}}),
              rf::zip::ZipStatus::kOk);
    const ZipImportResult result = UnpackZippedProject(Wide(nested), Wide(Here("target")));
    // Unpacking succeeds, but a project is looked for only at the root of the package. The caller
    // must therefore expect an empty project path together with unpacked being true.
    EXPECT_TRUE(result.unpacked);
    EXPECT_TRUE(result.projectPath.IsEmpty());

    const std::string atRoot = Here("root.zip");
    ASSERT_EQ(rf::zip::PackFiles(atRoot, {{Here("media/p.rfpjx"), "p.rfpjx", true}}),
              rf::zip::ZipStatus::kOk);
    // The separator at the end of the target must not be doubled: the result is "target/p.rfpjx".
    // The earlier package wrote to target/deep, so no file is in the way and no question is asked.
    EXPECT_EQ(UnpackZippedProject(Wide(atRoot), Wide(Here("target") + "/")).projectPath,
              Wide(Here("target") + "/p.rfpjx"))
        << "a folder typed with its separator";
}

} // namespace

namespace {

TEST_F(ZipPackage, AFileOfAnEntrysNameInTheFolderIsReplacedOnlyOnYes) {
    std::filesystem::create_directory(Here("target"));
    std::ofstream(Here("media/p.rfpjx")) << "{\"from\":\"package\"}";
    const std::string zip = Here("package.zip");
    ASSERT_EQ(rf::zip::PackFiles(zip, {{Here("media/p.rfpjx"), "p.rfpjx", true}}),
              rf::zip::ZipStatus::kOk);
    // The two contents differ, so reading the file afterwards tells which one won.
    std::ofstream(Here("target/p.rfpjx")) << "mine";
    boxes.Answer(IDNO);
    // A No makes the whole import count as not unpacked, and the user's file keeps its content.
    EXPECT_FALSE(UnpackZippedProject(Wide(zip), Wide(Here("target"))).unpacked);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "This file already exists:\n" + Here("target/p.rfpjx") +
                                  "\n\nDo you want to overwrite it?");
    EXPECT_EQ(ReadAll(Here("target/p.rfpjx")), "mine");
    // The question comes again on the second import, since the file is still there, and needs its
    // own reply.
    boxes.Answer(IDYES);
    EXPECT_TRUE(UnpackZippedProject(Wide(zip), Wide(Here("target"))).unpacked);
    EXPECT_EQ(ReadAll(Here("target/p.rfpjx")), "{\"from\":\"package\"}");
}

} // namespace
