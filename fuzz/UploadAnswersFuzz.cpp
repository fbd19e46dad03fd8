// The sign-in and upload answers as a hostile server sends them: the input is a list of
// answers, each "<status> <Location>\n<body>" and ended by a NUL, given in turn to the requests
// of one YouTube and one Vimeo upload through the tests' local HTTPS server on 127.0.0.1. Every
// upload must end with exactly one result.
#include "fuzz/FuzzSupport.h"
#include "platform/win/TextConversion.h"
#include "produce/VimeoUploader.h"
#include "produce/YouTubeUploader.h"
#include "tests/produce/UploadCallback.h"
#include "tests/produce/UploadFixture.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

namespace {

struct Environment {
    rf::test::PrivateSettings store;
    rf::test::UploadServer local;
    CUploadSettings settings;

    Environment() {
        rf::test::ConfigureServices();
        const std::string file = store.folder.File("video.mp4");
        std::ofstream(file, std::ios::binary) << std::string(3000, 'v');
        settings.filePath = Utf8ToWide(file).c_str();
        settings.authorizationCode = L"code-4711";
        settings.title = L"Trip";
        settings.categoryOrPrivacy = L"22";
        settings.keywords = L"sea,boat";
    }
};

Environment* g_environment = nullptr;

rf::test::ScriptedAnswer ParseAnswer(std::string_view text) {
    const std::size_t lineEnd = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, lineEnd);
    int status = 0;
    std::size_t i = 0;
    for (; i < line.size() && i < 3 && line[i] >= '0' && line[i] <= '9'; ++i)
        status = status * 10 + (line[i] - '0');
    rf::test::ScriptedAnswer answer = rf::test::Reply(status < 100 ? 200 : status, "Answer");
    if (i < line.size() && line[i] == ' ' && i + 1 < line.size())
        answer.headers = {{"Location", std::string(line.substr(i + 1))}};
    if (lineEnd < text.size())
        answer.body = std::string(text.substr(lineEnd + 1));
    return answer;
}

void RunUpload(CUploadClient& client) {
    rf::test::RecordingCallback callback;
    client.Upload(g_environment->settings, &callback);
    if (callback.results.size() != 1)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static Environment environment;
    g_environment = &environment;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    rf::test::CHttpsTestServer& server = g_environment->local.server;
    // At most a few answers per upload: more only reach the 404s of requests that are not made.
    for (int answers = 0; !input.empty() && answers < 16; ++answers) {
        const std::size_t end = std::min(input.find('\0'), input.size());
        server.Script(ParseAnswer(input.substr(0, end)));
        input.remove_prefix(std::min(end + 1, input.size()));
    }
    {
        CYouTubeUploader youTube;
        RunUpload(youTube);
    }
    {
        CVimeoUploader vimeo;
        RunUpload(vimeo);
    }
    server.DropScript();
    return 0;
}
