// A private registry, a scratch folder with copies of the test modules, and a fresh manager
// and quarantine for each test.
#pragma once

#include "plugins/PlugInManager.h"
#include "plugins/PlugInQuarantine.h"
#include "tests/platform/win/TempFolder.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

class PlugInTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Copies the module of the variant into <scratch>/<folder>/ (mode 0755) and returns its
    // full path.
    std::wstring Install(const std::string& variant, const std::string& folder = "a");
    // The path of <scratch>/<folder>, made when missing.
    std::wstring Folder(const std::string& folder = "a");
    // A file the test modules open: "IMG" and the text.
    std::wstring MakeImage(const std::string& name, const std::string& text = "picture",
                           const std::string& folder = "images");

    // Quarantine and manager as the editor makes them (quiet, auto-quarantine), scanning the
    // given folders.
    void Start(std::initializer_list<std::string> folders = {"a"}, bool quiet = true,
               bool autoQuarantine = true, std::uint64_t hostValue = 0);
    // Drops the manager and quarantine, as at process exit.
    void Stop();

    // The decoder of that file name, or null.
    ID_PlugIn* Decoder(const wchar_t* fileName);
    std::wstring DecoderOrder();

    TempFolder m_folder;
    std::unique_ptr<ScopedEnv> m_registry;
    std::unique_ptr<CPlugInQuarantine> m_quarantine;
    std::unique_ptr<CPlugInManager> m_manager;
};

// Calls a probe function a test module exports.
template <typename Result, typename... Args>
Result CallProbe(const PlugIn& plugIn, const char* name, Args... args) {
    const auto probe =
        reinterpret_cast<Result (*)(Args...)>(GetProcAddress(plugIn.GetModule(), name));
    return probe != nullptr ? probe(args...) : Result{};
}

std::wstring Wide(const std::string& text);
