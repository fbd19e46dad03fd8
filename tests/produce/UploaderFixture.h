// What the two service clients' tests share: the configured services and their local server, a
// produced file of a chosen size, one upload run to its result, and the check that nothing
// secret reached the log.
#pragma once

#include "platform/win/DebugOutput.h"
#include "platform/win/TextConversion.h"
#include "produce/UploadClient.h"
#include "tests/produce/UploadCallback.h"
#include "tests/produce/UploadFixture.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace rf::test {

class UploaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigureServices();
        settings.authorizationCode = L"code-4711";
        settings.title = L"Trip";
        settings.description = L"Along the coast";
    }

    // A produced file of `size` bytes; its contents.
    std::string MakeFile(std::size_t size) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>('a' + i % 23);
        std::ofstream(FilePath(), std::ios::binary) << bytes;
        return bytes;
    }
    // A sparse file of `size` bytes: nothing is written.
    void MakeSparseFile(unsigned long long size) {
        { std::ofstream create(FilePath()); }
        std::filesystem::resize_file(FilePath(), size);
    }

    // Runs the upload to its end; the one result it reported.
    CUploadResult Run(CUploadClient& client) {
        CDebugOutputCapture capture;
        const bool succeeded = client.Upload(settings, &callback);
        log = capture.Text();
        EXPECT_EQ(callback.results.size(), 1u);
        if (callback.results.empty())
            return {};
        EXPECT_EQ(succeeded, callback.results.back().status == kUploadSucceeded);
        return callback.results.back();
    }

    // One upload's scripted answers and what it must end with.
    struct Outcome {
        const char* name;
        std::vector<ScriptedAnswer> answers;
        int code; // 0: success
        std::wstring message;
        std::size_t requests; // how many reached the server
        std::wstring url;
    };
    // Runs one upload per row through `upload`, each with its answers, and checks its end.
    void ExpectOutcomes(const std::vector<Outcome>& rows,
                        const std::function<CUploadResult()>& upload) {
        for (const Outcome& row : rows) {
            SCOPED_TRACE(row.name);
            callback = RecordingCallback();
            const std::size_t before = local.server.Requests().size();
            for (const ScriptedAnswer& answer : row.answers)
                local.server.Script(answer);
            const CUploadResult result = upload();
            EXPECT_EQ(result.status, row.code == 0 ? kUploadSucceeded : kUploadFailed);
            EXPECT_EQ(result.errorCode, row.code);
            EXPECT_EQ(result.message, row.message.c_str());
            EXPECT_EQ(result.url, row.url.c_str());
            EXPECT_EQ(local.server.Requests().size() - before, row.requests);
            ExpectNoSecretLogged();
        }
    }

    // No secret in what the last run logged.
    void ExpectNoSecretLogged() const { EXPECT_EQ(WideToUtf8(SecretIn(log)), ""); }

    std::string FilePath() {
        const std::string path = settingsStore.folder.File("video.mp4");
        settings.filePath = Utf8ToWide(path).c_str();
        return path;
    }

    PrivateSettings settingsStore;
    UploadServer local;
    CUploadSettings settings;
    RecordingCallback callback;
    std::wstring log;
};

} // namespace rf::test
