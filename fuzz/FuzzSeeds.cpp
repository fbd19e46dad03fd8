// Writes the seed corpora of the fuzz targets, each into <folder>/<target>/, with the writers the
// tests use: the media writer, the registry store, the project writer over a document made as the
// tests make one, and small texts and pictures of our own.
#include "document/ProjectFile.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "platform/win/Registry.h"
#include "platform/win/RegistryStore.h"
#include "platform/zip/ZipArchive.h"
#include "properties/FilterProperties.h"
#include "properties/PropertyController.h"
#include "tests/document/LegacyArchiveWriter.h"
#include "tests/document/MediaTestSupport.h"
#include "tests/engine/TestMediaWriter.h"
#include "tests/plugins/modules/Fixtures.h"
#include "tests/support/TestDng.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <json/writer.h>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// main sets g_root from the command line and then runs the seed functions one after another; they
// share no other state than this folder and the set of emptied names. A seed usually reaches disk
// through Write, which asks TargetFolder for the place, while the media and zip writers take a
// path and so call TargetFolder themselves. Several seeds mirror the way their target cuts up its
// input, with a leading selector byte, NUL separators or two-byte text, so a change to such a
// target needs the matching change here.
fs::path g_root;

// A caption clip that takes a property controller, as the real clips make their own.
class SeedCaption : public TestKeyedClip {
public:
    // The using declaration below makes the setter public, which ProjectSeeds needs to give the
    // caption its controller from outside.
    SeedCaption(CTContainer* parent, CTDocument* document)
        : TestKeyedClip(parent, document, kElementCaption, nullptr, 0) {}
    using CTElement::SetPropertyController;
};

// The target's folder, emptied of an earlier run's seeds the first time it is asked for.
fs::path TargetFolder(const char* target) {
    static std::set<std::string> emptied;
    const fs::path folder = g_root / target;
    // insert reports true only for a name not yet in the set, so the folder is wiped once per run.
    // Without this, the second Write to a target would delete the seed of the first.
    if (emptied.insert(target).second)
        fs::remove_all(folder);
    // Also makes g_root itself when it is missing, and does nothing when the folder is already
    // there.
    fs::create_directories(folder);
    return folder;
}

void Write(const char* target, const std::string& name, const std::string& bytes) {
    const fs::path folder = TargetFolder(target);
    // The stream is a temporary, closed at the end of the statement, so the file is complete on
    // return. Binary mode keeps NULs and line ends as given; a seed of the same name is replaced.
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

// Widens ASCII to little-endian UTF-16 by putting a zero after each byte: "Hi" becomes 48 00 69
// 00. Characters above 127 would come out wrong. No byte order mark is added; callers that want
// one put it in front.
std::string Utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

void XmlSeeds() {
    // An array's text starts with its count, so "2 1.0 2.0" holds two values.
    Write("fuzz_xml_settings", "parameters.xml",
          Utf16("<?xml version=\"1.0\"?><command><parameters><int id=\"a\">5</int>"
                "<float id=\"b\">1.5</float><floatingPoint-array id=\"c\">2 1.0 2.0"
                "</floatingPoint-array><string id=\"d\">x &amp; y</string></parameters>"
                "</command>"));
}

void DevelopSettingsSeeds() {
    // The target pairs the bytes straight into wide characters, so the text goes without a byte
    // order mark, which would become its first character. Counts and lists agree here: NumEQPoints
    // is 2 and both point arrays hold two values.
    Write("fuzz_develop_settings", "current.xml",
          Utf16("<command><parameters><string id=\"Platform\">Mac</string>"
                "<float id=\"Exposure.Exposure\">0.5</float>"
                "<float-array id=\"ToneCurves.RGBNodesX\">3 0 0.5 1</float-array>"
                "<int-array id=\"AdvancedHSL.HueSliders\">2 4 -4</int-array>"
                "<int id=\"Lighting.Tonara.NumEQPoints\">2</int>"
                "<float-array id=\"Lighting.Tonara.BrighteningEQPoints\">2 1 2</float-array>"
                "<float-array id=\"Lighting.Tonara.DarkeningEQPoints\">2 1 2</float-array>"
                "<float-array id=\"RedEye.EyePositionsX\">1 0.5</float-array>"
                "<float-array id=\"RedEye.EyePositionsY\">1 0.5</float-array>"
                "<float-array id=\"RedEye.EyeSizes\">1 3</float-array>"
                "<float-array id=\"RedEye.EyeDarkeningAmounts\">1 0.4</float-array>"
                "<int id=\"TuningBrushes.Active\">1</int>"
                "<int id=\"TuningBrushes.[0].Enabled\">1</int>"
                "<int id=\"TuningBrushes.[0].NumStrokes\">1</int>"
                "<string id=\"TuningBrushes.[0][0]\">Airbrush,1,2</string>"
                "<int id=\"CloneHeal.Active\">1</int>"
                "<int id=\"CloneHealBrushes.NumStrokes\">1</int>"
                "<string id=\"CloneHealBrushes.[0]\">heal</string>"
                "</parameters></command>"));
    // The other form, with flat names instead of dotted groups. Points 0, 2, 4 and 6 are the
    // corners of a slightly turned square: (0.2, 0.1), (0.9, 0.2), (0.8, 0.9) and (0.1, 0.8).
    Write("fuzz_develop_settings", "flat.xml",
          Utf16("<command><parameters><int id=\"ExposureCompensationAmount\">50</int>"
                "<int id=\"CurveControlWidth\">100</int><int id=\"CurveControlHeight\">100</int>"
                "<int id=\"NumRGBNodes\">2</int><int id=\"RGBNodesX1\">100</int>"
                "<int id=\"IsCropAreaDefined\">1</int><float id=\"Point0_X\">0.2</float>"
                "<float id=\"Point0_Y\">0.1</float><float id=\"Point2_X\">0.9</float>"
                "<float id=\"Point2_Y\">0.2</float><float id=\"Point4_X\">0.8</float>"
                "<float id=\"Point4_Y\">0.9</float><float id=\"Point6_X\">0.1</float>"
                "<float id=\"Point6_Y\">0.8</float><float id=\"CroppingProportion\">1.5</float>"
                "<string id=\"ColorSpace\">C:\\p\\ProPhoto.icm</string>"
                "</parameters></command>"));
}

void ResourceSeeds() {
    // RF_SOURCE_DIR is joined to the literals at compile time, so the source tree must still be in
    // that place when the program runs.
    for (const char* file : {RF_SOURCE_DIR "/resources/reelforge.rfres",
                             RF_SOURCE_DIR "/tests/platform/mfc/data/controls.rfres"}) {
        std::ifstream in(file, std::ios::binary);
        Write("fuzz_resources", fs::path(file).filename().string(),
              std::string(std::istreambuf_iterator<char>(in), {}));
    }
}

void IniSeeds() {
    // Rate stands in both sections with different values, 30 and -5, so a lookup that ignored the
    // section would show. One value is quoted with spaces around the equals sign, the others are
    // bare.
    Write("fuzz_ini", "plain.ini", "[General]\nName = \"Kestra\"\nRate=30\n\n[Capture]\nRate=-5\n");
    // The same kind of file as UTF-16 behind a little-endian byte order mark, with names in lower
    // case where the target asks for "General" and "Name".
    Write("fuzz_ini", "utf16.ini", "\xFF\xFE" + Utf16("[general]\r\nname=x\r\n"));
}

void RegistrySeeds() {
    // A working file directly in g_root, which the seed functions run earlier have already created
    // through TargetFolder. It is removed first so that the store starts empty even after a run
    // that broke off.
    const fs::path file = g_root / "registry-store.sqlite3";
    fs::remove(file);
    {
        // The enclosing block destroys the store before the file is read back below, so the seed
        // is not copied from a store that is still open.
        rf::registry::CRegistryStore store(file.string());
        rf::registry::KeyId key = 0;
        bool created = false;
        store.CreateKey(rf::registry::kCurrentUserRoot,
                        {L"Software", L"Qor Systems", L"Kestra Reelforge", L"40"}, &key, &created);
        const DWORD theme = 2;
        store.SetValue(key, L"ThemeID", REG_DWORD,
                       std::string(reinterpret_cast<const char*>(&theme), sizeof theme));
        // Five UTF-16 characters and their terminator make 12 bytes. The length is passed because
        // a string built from the bare literal would end at the first zero.
        store.SetValue(key, L"LastFolder", REG_SZ, std::string("/\0h\0o\0m\0e\0\0\0", 12));
        // key is the parent and the output of this call, so the values of the "40" key have to be
        // set before it.
        store.CreateKey(key, {L"Recent", L"Projects"}, &key, &created);
    }
    std::ifstream in(file, std::ios::binary);
    Write("fuzz_registry", "store.sqlite3", std::string(std::istreambuf_iterator<char>(in), {}));
    fs::remove(file);
}

void ChannelSeeds() {
    // One record as the sender frames it: magic, message, wParam, dwData, size, reserved, data.
    auto record = [](std::uint32_t message, const std::string& data) {
        std::string bytes;
        // Appends a field's bytes in the machine's own order. Going field by field keeps struct
        // padding out of the record.
        auto put = [&](const void* p, std::size_t n) {
            bytes.append(static_cast<const char*>(p), n);
        };
        const std::uint32_t magic = 0x31434652, size = static_cast<std::uint32_t>(data.size()),
                            reserved = 0;
        const std::uint64_t wParam = 1, dwData = 7;
        // The header is 4 + 4 + 8 + 8 + 4 + 4 = 32 bytes. The first record below carries a path of
        // 24 characters, so its size field is 24 and the whole seed is 56 bytes.
        put(&magic, 4);
        put(&message, 4);
        put(&wParam, 8);
        put(&dwData, 8);
        put(&size, 4);
        put(&reserved, 4);
        return bytes + data;
    };
    // 74 is WM_COPYDATA.
    Write("fuzz_channel", "copydata", record(74, "/home/user/project.rfpjx"));
    // A record without data: size is 0 and the header is the whole input.
    Write("fuzz_channel", "empty", record(1262, ""));
}

void MediaSeeds() {
    using namespace rf::testmedia;
    const struct {
        const char* name;
        Container container;
    } kinds[] = {{"tone.wav", Container::Wav},
                 {"tone.mp3", Container::Mp3},
                 {"clip.mp4", Container::Mp4H264Aac},
                 {"clip.webm", Container::WebmVp8Vorbis}};
    // WriteMedia takes a path and does not go through Write, so the folder must be emptied and
    // created before the loop.
    const fs::path folder = TargetFolder("fuzz_media");
    for (const auto& kind : kinds) {
        MediaSpec spec;
        spec.container = kind.container;
        spec.width = 32;
        spec.height = 24;
        // Six frames at a key frame interval of 3 span two intervals, which keeps the clip tiny
        // but longer than a single group.
        spec.frameCount = 6;
        spec.keyFrameInterval = 3;
        std::string reason;
        // A kind that cannot be written is reported and left out; the remaining kinds are still
        // written and the exit status stays 0.
        if (!WriteMedia((folder / kind.name).string(), spec, &reason))
            std::fprintf(stderr, "fuzz_seeds: %s not written: %s\n", kind.name, reason.c_str());
    }
}

// Builds an uncompressed 24-bit BMP: a 14-byte file header, a 40-byte info header, then the rows.
// Both sizes must be positive, since they are cast to unsigned.
std::string Bmp24(int width, int height) {
    std::string b;
    auto u16 = [&](unsigned v) {
        b.push_back(static_cast<char>(v & 0xFF));
        b.push_back(static_cast<char>(v >> 8));
    };
    // Low half first, which gives the little-endian order BMP uses.
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    // Rows are padded to a multiple of four bytes: width 3 gives 9 bytes, padded to 12, and width
    // 17 gives 51, padded to 52.
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) / 4 * 4;
    const std::uint32_t pixels = stride * static_cast<std::uint32_t>(height);
    b += "BM";
    // Whole file size, headers included: a 3 x 2 picture has 24 pixel bytes and is 78 bytes long.
    u32(54 + pixels);
    u32(0);
    // Offset of the pixels, right after the two headers (14 + 40).
    u32(54);
    u32(40);
    u32(static_cast<std::uint32_t>(width));
    // A positive height means that the bottom row is stored first.
    u32(static_cast<std::uint32_t>(height));
    u16(1);
    u16(24);
    u32(0);
    u32(pixels);
    // 2835 pixels per metre, about 72 dpi, across and down.
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    // A repeating byte pattern, cut to eight bits: 0, 37, 74 and so on, with the eighth byte 259 -
    // 256 = 3. Padding bytes get it too.
    for (std::uint32_t i = 0; i < pixels; ++i)
        b.push_back(static_cast<char>(i * 37));
    return b;
}

void PictureSeeds() {
    Write("fuzz_picture", "small.bmp", Bmp24(3, 2));
    Write("fuzz_picture", "wide.bmp", Bmp24(17, 1));
    // The still-picture target reads its first byte as the extension's index.
    const auto still = [](const char* name, char extension, const Bytes& bytes) {
        // The index is passed as a character because index 0 written as a string literal would add
        // nothing.
        Write("fuzz_still_picture", name,
              std::string(1, extension) + std::string(bytes.begin(), bytes.end()));
    };
    // Bmp24 returns a string rather than Bytes, so this seed skips the helper and puts its index,
    // 3, in front directly.
    Write("fuzz_still_picture", "small.bmp", "\x03" + Bmp24(3, 2));
    still("grey.png", 0, WritePng(5, 3, 0, 8, false));
    still("interlaced.png", 0, WritePng(9, 7, 6, 16, true));
    still("progressive.jpg", 1, WriteJpeg(16, 8, false, true, 6));
    still("small.gif", 2, WriteGif(6, 4, true));
    still("margin.gif", 2, WriteGifOnScreen(40, 30, 6, 4));
    TiffPage deflated;
    deflated.compression = 8;
    TiffPage tiled;
    tiled.tiled = true;
    tiled.bits = 16;
    tiled.alpha = true;
    // Two unlike pages in one file: a compressed one, then a tiled one with 16 bits and alpha.
    still("pages.tif", 4, WriteTiff({deflated, tiled}));
    still("lossy.webp", 5, WriteWebp(8, 6, false, true));
    still("lossless.webp", 5, WriteWebp(8, 6, true, false, 3));
    still("two.heic", 6, WriteHeic({HeicImage{}, HeicImage{8, 8, true, 8, 6}}));
    const testdng::Bytes dng = testdng::WriteDng(testdng::Shot{});
    // The DNG writer has a byte type of its own, so the contents are copied over by range.
    still("shot.dng", 7, Bytes(dng.begin(), dng.end()));
}

void ZipSeeds() {
    // PackFiles takes its contents from files on disk, so they are laid out in a working folder
    // that is removed again at the end.
    const fs::path folder = g_root / "zip-contents";
    fs::create_directories(folder / "media");
    std::ofstream(folder / "project.rfpjx") << R"({"appclient": {"version": "4.0.0.933"}})";
    std::ofstream(folder / "media" / "a.bmp", std::ios::binary) << Bmp24(3, 2);
    // Called only to empty and create the folder, since PackFiles is given a path and does not go
    // through Write.
    TargetFolder("fuzz_zip_import");
    const std::vector<rf::zip::ZipSource> files = {
        {(folder / "project.rfpjx").string(), "project.rfpjx", true},
        {(folder / "media" / "a.bmp").string(), "media/a.bmp", false}};
    rf::zip::PackFiles((g_root / "fuzz_zip_import" / "package.zip").string(), files);
    fs::remove_all(folder);
}

void ProjectSeeds() {
    CDpiScale::SetScreenDpi(96, 96);
    FakeTrackFactory factory;
    // The factory is a local object, so the registered pointer must be cleared before this
    // function returns. The document lives in an inner block and is gone by then.
    SetTrackElementFactory(&factory);
    SkippingClock clock;
    CClockOverride clockOverride(clock);
    {
        CTDocument document;
        document.NewDocument();
        // The cast gives null when that child is not a track; the project is then written without
        // the two clips.
        auto* track = dynamic_cast<CTTrack*>(document.GetChildAt(1).get());
        if (track) {
            auto caption = std::make_shared<SeedCaption>(track, &document);
            caption->SetBegin(CTimeStamp(1, 0));
            caption->SetEnd(CTimeStamp(4, 15));
            // The controller has to be in place before the filter property is created, because
            // that call is handed the caption's controller.
            caption->SetPropertyController(std::make_unique<CPropertyController>(caption.get()));
            auto blur =
                CPropertyController::CreateFilterProperty(caption->GetPropertyController(), 6);
            if (blur) {
                blur->SetRange(CTimeStamp(1, 0), CTimeStamp(2, 0));
                caption->GetPropertyController()->AddLayerProperty(blur, -1);
            }
            track->AddChild(caption);
            track->AddChild(
                std::make_shared<TestKeyedClip>(track, &document, kElementOverlay, "id", 2));
        }
        Json::StreamWriterBuilder writer;
        // Empty indentation makes the JSON writer leave out line breaks and indents, which keeps
        // the seed small.
        writer["indentation"] = "";
        const std::string text = Json::writeString(writer, BuildProjectJson(document, 0, 0));
        Write("fuzz_project", "project.json", text);
        Write("fuzz_program_project", "project.json", text);
    }
    SetTrackElementFactory(nullptr);
}

void LegacyProjectSeeds() {
    LegacyProjectSpec spec;
    spec.media = {{1, 1000, 10.0, "/tmp/a.mp4", 640, 360}, {2, 10, 2.0, "/tmp/b.wav", 0, 0}};
    LegacyClipSpec video;
    // Repeats the path of the first media entry; the sound clip does the same with the second.
    video.path = "/tmp/a.mp4";
    video.transition = LegacyTransitionSpec{};
    LegacyClipSpec sound;
    sound.kind = 2;
    sound.path = "/tmp/b.wav";
    sound.points = {{0.0, 0}, {1.0, 10}};
    LegacyClipSpec caption;
    caption.kind = 4;
    caption.text = "Hi";
    // Two entries in each style list, as many as the text has characters.
    caption.weights = {700, 400};
    caption.italics = caption.underlines = {0, 1};
    spec.clips = {video, sound, caption};
    for (const char* target : {"fuzz_legacy_project", "fuzz_legacy_chain"}) {
        Write(target, "project.rfpj", WriteLegacyProject(spec));
        // A project without media or clips, the smallest the writer makes.
        Write(target, "empty.rfpj", WriteLegacyProject(LegacyProjectSpec{}));
    }
}

void LutSeeds() {
    std::string cube = "TITLE \"Seed\"\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\nLUT_3D_SIZE 2\n";
    std::string threeDl = "#Description: seed\n3DMESH\nMesh 1 12\n0 4095\n";
    // A table with 2 points a side has 2 x 2 x 2 = 8 rows, so this count must follow LUT_3D_SIZE.
    // Bits 0 and 1 of i give the first two columns: i = 3 writes "1 1 0.5". In the other format
    // the first column rises to 3500, within the 12-bit limit of 4095.
    for (int i = 0; i < 8; ++i) {
        cube += std::to_string(i & 1) + " " + std::to_string((i >> 1) & 1) + " 0.5\n";
        threeDl += std::to_string(i * 500) + " 0 4095\n";
    }
    Write("fuzz_lut_cube", "look.cube", cube);
    Write("fuzz_lut_3dl", "look.3dl", threeDl);
}

// Returns the whole file unchanged, or an empty string when it cannot be opened.
std::string ReadSource(const std::string& relative) {
    std::ifstream in(RF_SOURCE_DIR "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void ProfileSeeds() {
    // The shipped index at the 100 % scale, then one of the shipped definition files.
    std::string index = ReadSource("resources/Profiles/index.xml.in");
    // The search resumes where the replacement was put; "100" does not contain the mark, so the
    // loop ends. 7 is the length of "@SCALE@".
    for (std::size_t at = index.find("@SCALE@"); at != std::string::npos;
         at = index.find("@SCALE@", at))
        index.replace(at, 7, "100");
    for (const char* definition : {"GeneralFormats.xml", "YouTube.xml", "Vimeo.xml"})
        Write("fuzz_profiles", definition,
              index + std::string(1, '\0') +
                  ReadSource(std::string("resources/Profiles/") + definition));
}

void AudioProfileSeeds() {
    // The target cuts its input at the first NUL, so the index must come first and contain none.
    // The separator is built as a one-character string because the literal "\0" would append
    // nothing.
    Write("fuzz_audio_profiles", "shipped.xml",
          ReadSource("resources/Profiles/Index_sc.xml") + std::string(1, '\0') +
              ReadSource("resources/Profiles/Data_sc.xml"));
}

void RecorderTextSeeds() {
    // Covers a quoted value, spaces around the equals sign and a key with an empty value.
    const std::string texts = "[InputOptionDlg]\nIDS_TWO_CH=\"Stereo\"\n[KestraCapture]\n"
                              "IDS_SAVE_WARNING1 = Save the recording?\n[About]\n"
                              "IDS_ABOUT_PRODUCT_NAME=\n";
    Write("fuzz_recorder_texts", "plain.ini", texts);
    Write("fuzz_recorder_texts", "long.ini",
          "[About]\nIDS_ABOUT_PRODUCT_NAME=" + std::string(700, 'x') + "\n");
    Write("fuzz_recorder_texts", "utf16.ini", "\xFF\xFE" + Utf16(texts));
}

void UploadAnswerSeeds() {
    // Each answer "<status> <Location>\n<body>" ended by a NUL, as the target reads them.
    const auto answer = [](const std::string& head, const std::string& body = {}) {
        // An answer without a body still keeps its line end and NUL: answer("204") is the five
        // bytes 2, 0, 4, newline, NUL.
        return head + "\n" + body + std::string(1, '\0');
    };
    // The answers stand in the order of an upload: the token, the session address as Location,
    // then the finished video.
    const std::string tube =
        answer("200", R"({"access_token": "token-0815", "token_type": "Bearer"})") +
        answer("200 https://api.tube.test/upload/youtube/v3/videos/session?upload_id=U-77") +
        answer("200", R"({"kind": "youtube#video", "id": "vid_-9Z", "snippet": {}})");
    const std::string vid =
        answer("200", R"({"access_token":"token-0815","token_type":"bearer"})") +
        answer("200", R"({"upload_quota":{"space":{"free":999999999,"max":999,"used":0}}})") +
        answer("200", R"({"uri":"/videos/123","link":"https://vid.test/123","upload":)"
                      R"({"approach":"tus","upload_link":"https://files.vid.test/files/abc"}})") +
        answer("200", "{}") + answer("204");
    // Since every answer ends with its own NUL, the two sequences can simply be joined.
    Write("fuzz_upload_answers", "both.answers", tube + vid);
    // One refusal with a JSON body and one failure whose body is not JSON.
    Write("fuzz_upload_answers", "refused.answers",
          answer("401", R"({"error": "invalid_grant"})") + answer("500", "<html>"));
}

} // namespace

// An update file as the message centre writes it, and a change-log reply (first byte odd).
void UpdateNoticesSeeds() {
    const std::string field =
        "\t\t<pid>KestraReelforge4</pid>\r\n\t\t<id>rf-950</id>\r\n"
        "\t\t<title>Update&#032;950</title>\r\n\t\t<content-url></content-url>"
        "\r\n\t\t<download-url>https://download.test/rf-950</download-url>\r\n"
        "\t\t<date>2026-12-01</date>\r\n\t\t<url></url>\r\n"
        "\t\t<version>950</version>\r\n\t\t<status>2</status>\r\n"
        "\t\t<reminder>1798761600</reminder>\r\n"
        "\t\t<change-log-url>https://news.test/log.txt</change-log-url>\r\n";
    // The leading zero byte is even and so selects the update file.
    Write("fuzz_update_notices", "manifest.xml",
          std::string(1, '\0') +
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<updates>\r\n"
              "\t<update>\r\n" +
              field + "\t</update>\r\n</updates>\r\n");
    const std::string type = "text/plain; charset=utf-8";
    // The explicit length 3 keeps the zero byte in the string. The type's length follows as a
    // single byte, 25 here, so the type must stay under 256 characters; the change log takes the
    // rest.
    Write("fuzz_update_notices", "reply.bin",
          std::string("\x01\xC8\x00", 3) + static_cast<char>(type.size()) + type +
              "4.1.0.950\r\n- Faster preview");
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    // Must come before the first seed function, since their paths are all built from it.
    g_root = argv[1];
    XmlSeeds();
    DevelopSettingsSeeds();
    ResourceSeeds();
    IniSeeds();
    RegistrySeeds();
    ChannelSeeds();
    MediaSeeds();
    PictureSeeds();
    ZipSeeds();
    ProjectSeeds();
    LegacyProjectSeeds();
    LutSeeds();
    UpdateNoticesSeeds();
    ProfileSeeds();
    AudioProfileSeeds();
    RecorderTextSeeds();
    UploadAnswerSeeds();
    return 0;
}
