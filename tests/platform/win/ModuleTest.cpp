/*
 * Checks how Windows module names turn into shared object files and how such files are loaded,
 * queried and freed. The mapping is compared as text against a fixed folder, while the loading
 * tests use real modules from RF_TEST_MODULE_DIR. A handle serves GetProcAddress only until
 * FreeLibrary; after that both calls fail on it.
 */
#include "platform/win/Module.h"

#include "platform/win/TextConversion.h"

#include <gtest/gtest.h>

namespace {

const std::wstring kModuleFolder = Utf8ToWide(RF_TEST_MODULE_DIR);

TEST(Module, NamesMapToSharedObjectsInsideTheFolder) {
    struct Case {
        const wchar_t* name;
        std::string expected;
    };
    // A bare name has its .dll ending, in either case, replaced by .so under the folder, and an
    // absolute path comes back unchanged. A relative path with a folder in it, a climb to the
    // parent and an empty name give the empty string.
    const Case cases[] = {
        {L"CountwiseDLL.dll", "/opt/rf/CountwiseDLL.so"},
        {L"OptiqBridge.DLL", "/opt/rf/OptiqBridge.so"},
        {L"/opt/rf/PlugIns/IDE_QorStd.apl", "/opt/rf/PlugIns/IDE_QorStd.apl"},
        {L"PlugIns/IDE_QorStd.apl", ""},
        {L"..\\evil.dll", ""},
        {L"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.name));
        EXPECT_EQ(ModuleFileFor(c.name, L"/opt/rf"), c.expected);
    }
}

TEST(Module, LoadsAModuleAndFindsItsExport) {
    HMODULE module = LoadLibraryFromFolder(L"RfTestModule.dll", kModuleFolder);
    ASSERT_NE(module, nullptr);
    using Answer = int (*)();
    auto answer = reinterpret_cast<Answer>(GetProcAddress(module, "RfTestModuleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_FALSE(FreeLibrary(module));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetProcAddress(module, "RfTestModuleAnswer"), nullptr);
}

TEST(Module, SystemLibrariesAndUnresolvedModulesDoNotLoad) {
    for (const wchar_t* name : {L"kernel32.dll", L"User32.DLL", L"DBGHELP.DLL"}) {
        SCOPED_TRACE(WideToUtf8(name));
        // Cleared first, so that the code checked below must come from this call and not from the
        // previous name.
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(name), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    }
    // Every symbol resolves at load, so a missing import fails here and not at the first call.
    EXPECT_EQ(LoadLibraryFromFolder(L"RfTestModuleUnresolved.dll", kModuleFolder), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

} // namespace
