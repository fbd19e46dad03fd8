/*
 * Checks Windows path, file and folder calls on a POSIX file system: first the splitting and
 * joining of path text, then files on disk, then the folders of the user and the program. Names
 * are held as wide text and turned into UTF-8 for the system's own calls. Disk tests work inside a
 * PathsFolder, and tests of user folders change the environment through ScopedEnvironment; both
 * undo their work at scope end. Environment and working folder belong to the whole process, so
 * these tests must not run at the same time within one process.
 */
#include "platform/win/Paths.h"

#include "platform/win/FileSystem.h"
#include "platform/win/ShellPath.h"
#include "platform/win/TextConversion.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class PathsFolder {
public:
    PathsFolder() {
        // mkdtemp() writes the final name over the six X, so the pattern has to be a writable
        // string and not a literal.
        std::string pattern = (fs::temp_directory_path() / "rf-paths-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~PathsFolder() {
        // With an error code, remove_all() reports a failure instead of throwing; an exception
        // leaving a destructor would end the program.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    // Without a name this is the folder itself, with no separator at its end.
    std::wstring Wide(const std::wstring& name = L"") const {
        std::wstring base = Utf8ToWide(m_path.string());
        return name.empty() ? base : base + L"/" + name;
    }
    fs::path Native(const std::wstring& name) const { return fs::path(WideToUtf8(Wide(name))); }

private:
    fs::path m_path;
};

// Sets (or with null, removes) an environment variable and restores it at scope end.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : m_name(name) {
        // The old value is copied before Set() runs, because setenv() may overwrite or free the
        // text that getenv() points to.
        if (const char* old = std::getenv(name))
            m_old = old;
        Set(value);
    }
    ~ScopedEnvironment() { Set(m_old ? m_old->c_str() : nullptr); }

private:
    void Set(const char* value) {
        if (value)
            ::setenv(m_name.c_str(), value, 1);
        else
            ::unsetenv(m_name.c_str());
    }
    std::string m_name;
    // Without a value when the variable was absent, which is not the same as being set to an empty
    // text. The destructor needs the difference to choose between removing and setting it.
    std::optional<std::string> m_old;
};

void WriteFile(const fs::path& path, const std::string& content) {
    // The stream is a temporary, so the file is flushed and closed when this statement ends, and a
    // test can look at it right away.
    std::ofstream(path, std::ios::binary) << content;
}

// --- splitting with both separators ---------------------------------------------------------

TEST(ShellPath, FileNameFollowsTheLastSeparatorOfEitherKind) {
    struct Case {
        const wchar_t* path;
        const wchar_t* name;
    } cases[] = {
        {L"C:\\media\\clip.mp4", L"clip.mp4"},
        {L"/home/user/clip.mp4", L"clip.mp4"},
        {L"old\\project/clip.mp4", L"clip.mp4"},
        {L"old/project\\clip.mp4", L"clip.mp4"},
        {L"clip.mp4", L"clip.mp4"},
        {L"/media/folder/", L"folder/"}, // a final separator stays with the name
        {L"C:\\media\\", L"media\\"},
        {L"/", L"/"},
        {L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.path));
        const wchar_t* name = PathFindFileNameW(c.path);
        // Equal text alone would also accept a copy, so the next check compares the addresses
        // where both texts end.
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(name + std::wcslen(name), c.path + std::wcslen(c.path)); // points into path
    }
}

TEST(ShellPath, LastSeparatorIsFoundOfEitherKind) {
    struct Case {
        const wchar_t* path;
        // Counted from 0: in C:\a\b the second backslash is the fifth character, hence 4.
        std::size_t position;
    } cases[] = {
        {L"C:\\a\\b", 4},
        {L"/a/b", 2},
        {L"a\\b/c", 3},
        {L"a/b\\c", 3},
        {L"abc", std::wstring::npos},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.path));
        EXPECT_EQ(FindLastPathSeparator(c.path), c.position);
    }
}

TEST(ShellPath, ExtensionIsTheLastDotOfTheFileName) {
    struct Case {
        const wchar_t* path;
        // The rule takes the last dot even when it opens the name, so .hidden is all extension. A
        // dot at the very end gives just the dot.
        const wchar_t* extension;
    } cases[] = {
        {L"/media/clip.MP4", L".MP4"},
        {L"archive.tar.gz", L".gz"},
        {L"/media.d/clip", L""}, // a dot in a folder name is no extension
        {L"C:\\media.d\\clip", L""},
        {L"/home/user/.hidden", L".hidden"},
        {L"trailing.", L"."},
        {L"noext", L""},
        {L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.path));
        const wchar_t* extension = PathFindExtensionW(c.path);
        EXPECT_STREQ(extension, c.extension);
        // Both ends must be the same address, so the result lies inside the path. Without an
        // extension it is the terminator of the path, not null.
        EXPECT_EQ(extension + std::wcslen(extension), c.path + std::wcslen(c.path));
    }
}

TEST(ShellPath, RemoveFileSpecCutsTheLastNameAndKeepsTheRoot) {
    struct Case {
        const wchar_t* path;
        const wchar_t* result;
        // Tells whether the call cut anything, which it does not for "/" and the empty path. A
        // bare name is cut to the empty string and still counts as TRUE.
        BOOL removed;
    } cases[] = {
        {L"/media/clip.mp4", L"/media", TRUE},
        {L"C:\\media\\clip.mp4", L"C:\\media", TRUE},
        {L"old\\project/clip.mp4", L"old\\project", TRUE},
        {L"/media/folder/", L"/media/folder", TRUE},
        {L"/clip.mp4", L"/", TRUE},
        {L"clip.mp4", L"", TRUE},
        {L"/", L"/", FALSE},
        {L"", L"", FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.path));
        wchar_t buffer[MAX_PATH];
        // The call changes its argument in place, so it gets a writable copy and not the literal.
        std::wcscpy(buffer, c.path);
        EXPECT_EQ(PathRemoveFileSpecW(buffer), c.removed);
        EXPECT_STREQ(buffer, c.result);
    }
}

TEST(ShellPath, AppendPutsOneSeparatorBetween) {
    struct Case {
        const wchar_t* path;
        const wchar_t* more;
        // A separator on either side, or on both, ends up as one, and a backslash that is already
        // there is kept. When one side is empty, none is added.
        const wchar_t* result;
    } cases[] = {
        {L"/opt/rf", L"PlugIns", L"/opt/rf/PlugIns"},
        {L"/opt/rf/", L"PlugIns", L"/opt/rf/PlugIns"},
        {L"/opt/rf", L"/PlugIns", L"/opt/rf/PlugIns"},
        {L"C:\\rf\\", L"\\PlugIns", L"C:\\rf\\PlugIns"},
        {L"/opt/rf", L"Profiles/a.dcp", L"/opt/rf/Profiles/a.dcp"},
        {L"", L"PlugIns", L"PlugIns"},
        {L"/opt/rf", L"", L"/opt/rf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(std::wstring(c.path) + L" + " + c.more));
        wchar_t buffer[MAX_PATH];
        std::wcscpy(buffer, c.path);
        EXPECT_TRUE(PathAppendW(buffer, c.more));
        EXPECT_STREQ(buffer, c.result);
    }
}

TEST(ShellPath, AppendThatWouldNotFitLeavesThePathAlone) {
    wchar_t buffer[MAX_PATH];
    // MAX_PATH is 260, so this is one slash and 250 letters, 251 characters in all.
    const std::wstring longPath = L"/" + std::wstring(MAX_PATH - 10, L'a');
    std::wcscpy(buffer, longPath.c_str());
    // 251 + 1 separator + 8 = 260 characters leave no room for the terminator.
    EXPECT_FALSE(PathAppendW(buffer, L"12345678"));
    EXPECT_EQ(std::wstring(buffer), longPath);
    // One letter fewer fits exactly: 251 + 1 + 7 = 259 characters, and the terminator takes the
    // last place.
    EXPECT_TRUE(PathAppendW(buffer, L"1234567"));
    EXPECT_EQ(std::wcslen(buffer), static_cast<std::size_t>(MAX_PATH - 1));
}

// --- files and folders on disk -------------------------------------------------------------

TEST(FileSystem, AttributesTellFilesFoldersAndMissingPathsApart) {
    PathsFolder temp;
    WriteFile(temp.Native(L"clip.mp4"), "x");
    WriteFile(temp.Native(L"locked.txt"), "x");
    ::chmod(temp.Native(L"locked.txt").c_str(), 0444);
    fs::create_directory(temp.Native(L"folder"));
    struct Case {
        std::wstring name;
        DWORD attributes;
        // A missing name in an existing folder and a missing parent folder have different codes,
        // so a caller can tell which part of the path is wrong.
        DWORD error;
    } cases[] = {
        {L"clip.mp4", FILE_ATTRIBUTE_NORMAL, 0},
        {L"locked.txt", FILE_ATTRIBUTE_READONLY, 0},
        {L"folder", FILE_ATTRIBUTE_DIRECTORY, 0},
        {L"missing.mp4", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
        {L"missing/clip.mp4", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.name));
        // Set to 0 because the cases that succeed expect to find 0 again: a call that works must
        // leave the last error alone.
        SetLastError(0);
        EXPECT_EQ(GetFileAttributesW(temp.Wide(c.name).c_str()), c.attributes);
        EXPECT_EQ(GetLastError(), c.error);
        // Ties the two calls together: a path exists exactly when its case expects no error.
        EXPECT_EQ(PathFileExistsW(temp.Wide(c.name).c_str()) != FALSE, c.error == 0);
    }
    EXPECT_FALSE(PathFileExistsW(L""));
    EXPECT_FALSE(PathFileExistsW(nullptr));
}

TEST(FileSystem, WideNamesAreUtf8OnDisk) {
    PathsFolder temp;
    // These characters take two, three and four bytes in UTF-8, and the last one lies beyond the
    // 16-bit range.
    const std::wstring name = L"Vid\u00E9o \u2713 \U0001F3AC.mp4";
    WriteFile(temp.Native(name), "x");
    const std::string utf8 = WideToUtf8(temp.Wide(name));
    // Asks the system with the plain bytes, so the name on disk is checked apart from the wide
    // calls.
    EXPECT_EQ(::access(utf8.c_str(), F_OK), 0);
    EXPECT_TRUE(PathFileExistsW(temp.Wide(name).c_str()));
}

TEST(FileSystem, ShellCreatesEveryMissingLevel) {
    PathsFolder temp;
    const std::wstring deep = temp.Wide(L"Qor Systems/Kestra Reelforge/40/Temp");
    // None of the four levels exists yet, so one call has to make them all. The same call again
    // must report that the folder is there instead of plain success.
    EXPECT_EQ(SHCreateDirectory(nullptr, deep.c_str()), static_cast<int>(ERROR_SUCCESS));
    EXPECT_EQ(GetFileAttributesW(deep.c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(SHCreateDirectory(nullptr, deep.c_str()), static_cast<int>(ERROR_ALREADY_EXISTS));
}

TEST(FileSystem, ShellCreationReportsWhyItCannot) {
    PathsFolder temp;
    WriteFile(temp.Native(L"file"), "x");
    struct Case {
        std::wstring path;
        // A file in the way is ERROR_FILE_EXISTS, while an existing folder gave
        // ERROR_ALREADY_EXISTS in the test above. A file used as a parent counts as a path that
        // cannot be found, and a path that is not absolute is refused.
        DWORD error;
    } cases[] = {
        {temp.Wide(L"file"), ERROR_FILE_EXISTS},
        {temp.Wide(L"file/below"), ERROR_PATH_NOT_FOUND},
        {L"relative/folder", ERROR_BAD_PATHNAME},
        {L"", ERROR_BAD_PATHNAME},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.path));
        EXPECT_EQ(SHCreateDirectoryExW(nullptr, c.path.c_str(), nullptr),
                  static_cast<int>(c.error));
        // The code is returned and also left as the last error, so callers may use either.
        EXPECT_EQ(GetLastError(), c.error);
    }
    // The refused relative path must not have been created in the working folder on the way.
    EXPECT_FALSE(fs::exists("relative"));
}

TEST(FileSystem, CreateDirectoryMakesOneLevelOnly) {
    PathsFolder temp;
    EXPECT_TRUE(CreateDirectoryW(temp.Wide(L"snapshots").c_str(), nullptr));
    EXPECT_TRUE(fs::is_directory(temp.Native(L"snapshots")));
    EXPECT_FALSE(CreateDirectoryW(temp.Wide(L"snapshots").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The parent folder a does not exist, and unlike the shell call this one does not create it.
    EXPECT_FALSE(CreateDirectoryW(temp.Wide(L"a/b").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(FileSystem, StatusGivesSizeAndLastWriteTime) {
    PathsFolder temp;
    const auto file = temp.Native(L"clip.mp4");
    WriteFile(file, std::string(1234, 'x'));
    // 2021-01-01 00:00:00.5 UTC is 1609459200 s after 1970 and
    // (1609459200 + 11644473600) * 10^7 + 5 * 10^6 = 132539328005000000 ticks after 1601.
    const timespec times[2] = {{1609459200, 500000000}, {1609459200, 500000000}};
    // The two entries are the access time and the write time. They are set by hand because the
    // time of writing the file could not be compared with a fixed number.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    const auto status = GetFileStatus(temp.Wide(L"clip.mp4"));
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->isDirectory);
    EXPECT_EQ(status->size, 1234u);
    // Whole seconds only; the half second shows up in the ticks below.
    EXPECT_EQ(status->lastWriteSeconds, 1609459200);
    // The ticks come as two halves of 32 bits. The high one is widened to 64 bits before the
    // shift, since a 32-bit value cannot be shifted by 32.
    const ULONGLONG ticks = (ULONGLONG{status->lastWriteTime.dwHighDateTime} << 32) |
                            status->lastWriteTime.dwLowDateTime;
    EXPECT_EQ(ticks, 132539328005000000ull);

    const auto folder = GetFileStatus(temp.Wide());
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->isDirectory);
    EXPECT_FALSE(GetFileStatus(temp.Wide(L"missing")));
}

// --- the user's and the program's folders ----------------------------------------------------

TEST(Paths, UserFoldersFollowXdgWithHomeDefaults) {
    PathsFolder temp;
    const std::string home = WideToUtf8(temp.Wide(L"home"));
    ScopedEnvironment setHome("HOME", home.c_str());
    ScopedEnvironment noData("XDG_DATA_HOME", nullptr);
    // Names a folder that was never made, so no user-dirs.dirs file is found there and Documents
    // and Desktop take their defaults under HOME, whatever the real user has set.
    ScopedEnvironment config("XDG_CONFIG_HOME", WideToUtf8(temp.Wide(L"config")).c_str());
    EXPECT_EQ(GetHomeFolder(), temp.Wide(L"home"));
    EXPECT_EQ(GetUserFolder(UserFolder::LocalAppData), temp.Wide(L"home/.local/share"));
    EXPECT_EQ(GetUserFolder(UserFolder::Documents), temp.Wide(L"home/Documents"));
    EXPECT_EQ(GetUserFolder(UserFolder::Desktop), temp.Wide(L"home/Desktop"));
}

TEST(Paths, DataHomeMustBeAbsolute) {
    ScopedEnvironment setHome("HOME", "/home/tester");
    {
        ScopedEnvironment data("XDG_DATA_HOME", "/srv/data/");
        // The slash at the end of the variable is dropped, so that a caller can add a separator
        // and a name.
        EXPECT_EQ(GetUserFolder(UserFolder::LocalAppData), L"/srv/data");
    }
    // The guard in the block above has already put the old value back. A relative value is treated
    // as if the variable were not set.
    ScopedEnvironment data("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(GetUserFolder(UserFolder::LocalAppData), L"/home/tester/.local/share");
}

TEST(Paths, DocumentsAndDesktopComeFromTheUserDirsFile) {
    PathsFolder temp;
    ScopedEnvironment setHome("HOME", "/home/tester");
    ScopedEnvironment config("XDG_CONFIG_HOME", WideToUtf8(temp.Wide()).c_str());
    // Covers a value with a slash at its end, which is cut, and one that begins with $HOME, which
    // is replaced by the value of HOME. Comment lines and other keys must not disturb the search.
    WriteFile(temp.Native(L"user-dirs.dirs"), "# written by xdg-user-dirs-update\n"
                                              "XDG_DESKTOP_DIR=\"/srv/desk/\"\n"
                                              "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                              "XDG_MUSIC_DIR=\"music\"\n");
    EXPECT_EQ(GetUserFolder(UserFolder::Documents), L"/home/tester/Dokumente");
    EXPECT_EQ(GetUserFolder(UserFolder::Desktop), L"/srv/desk");
}

TEST(Paths, ShellFolderIdsMapToTheUserFolders) {
    PathsFolder temp;
    ScopedEnvironment setHome("HOME", WideToUtf8(temp.Wide()).c_str());
    ScopedEnvironment noData("XDG_DATA_HOME", nullptr);
    // With both XDG variables gone, the folders are looked up under the temporary HOME, so the
    // expected paths hold on any machine.
    ScopedEnvironment noConfig("XDG_CONFIG_HOME", nullptr);
    struct Case {
        int csidl;
        std::wstring path;
    } cases[] = {
        {CSIDL_LOCAL_APPDATA, temp.Wide(L".local/share")},
        {CSIDL_PERSONAL, temp.Wide(L"Documents")},
        {CSIDL_DESKTOP, temp.Wide(L"Desktop")},
        {CSIDL_DESKTOPDIRECTORY, temp.Wide(L"Desktop")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.csidl);
        // Filled beforehand, so that a call which returns S_OK without writing a path cannot pass.
        wchar_t path[MAX_PATH] = L"junk";
        EXPECT_EQ(SHGetFolderPathW(nullptr, c.csidl, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
        EXPECT_EQ(std::wstring(path), c.path);
    }
    EXPECT_FALSE(fs::exists(temp.Native(L"Documents"))); // asking creates nothing

    wchar_t path[MAX_PATH] = L"junk";
    // An id without a folder here is refused, and the buffer is emptied, so a caller that ignores
    // the result does not go on with old text.
    EXPECT_EQ(SHGetFolderPathW(nullptr, 0x0023, nullptr, SHGFP_TYPE_CURRENT, path), E_INVALIDARG);
    EXPECT_STREQ(path, L"");
}

TEST(Paths, ShellFolderWithCreateFlagIsCreated) {
    PathsFolder temp;
    ScopedEnvironment setHome("HOME", WideToUtf8(temp.Wide()).c_str());
    ScopedEnvironment noData("XDG_DATA_HOME", nullptr);
    wchar_t path[MAX_PATH];
    // The flag is combined with the id in one argument. Here both .local and share are missing at
    // first, and the call has to make the two levels.
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                               SHGFP_TYPE_CURRENT, path),
              S_OK);
    EXPECT_TRUE(fs::is_directory(temp.Native(L".local/share")));
}

TEST(Paths, TempPathEndsInASeparator) {
    wchar_t buffer[MAX_PATH];
    {
        ScopedEnvironment tmp("TMPDIR", "/var/scratch");
        // The length without the terminator: 12 characters of /var/scratch and the slash that is
        // added make 13.
        EXPECT_EQ(GetTempPathW(MAX_PATH, buffer), 13u);
        EXPECT_STREQ(buffer, L"/var/scratch/");
    }
    ScopedEnvironment tmp("TMPDIR", nullptr);
    EXPECT_EQ(GetTempPathW(MAX_PATH, buffer), 5u);
    EXPECT_STREQ(buffer, L"/tmp/");
    // Too small: the size with the terminator, nothing written.
    wchar_t small[3] = L"ab";
    // The text /tmp/ has 5 characters and needs 6 places, one more than the length returned above
    // for a buffer that was large enough.
    EXPECT_EQ(GetTempPathW(3, small), 6u);
    EXPECT_STREQ(small, L"ab");
}

TEST(Paths, ProgramFolderHoldsTheRunningProgram) {
    wchar_t module[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    ASSERT_GT(length, 0u);
    const std::wstring folder = GetProgramFolder();
    ASSERT_FALSE(folder.empty());
    // Holds only while the test program is built under the name test_win. It also shows that the
    // folder comes without a slash at its end.
    EXPECT_EQ(std::wstring(module), folder + L"/test_win");
    EXPECT_EQ(GetFileAttributesW(folder.c_str()), FILE_ATTRIBUTE_DIRECTORY);
}

TEST(Paths, ModuleFileNameIsCutToTheBufferAsOnWindows) {
    wchar_t module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    wchar_t small[5];
    // Five places hold four characters and the terminator, yet the result is the full size 5. A
    // result equal to the buffer size, with this error, tells a caller that the path was cut.
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 5u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::wstring(small), std::wstring(module, 4));
    // The address of a local buffer serves as a handle that no load has returned, and the call
    // must answer 0 for it.
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(module), small, 5), 0u);
}

TEST(Paths, FullPathNameIsAbsoluteAndResolvesDots) {
    PathsFolder temp;
    // Kept so that the last line can put it back: later tests rely on the working folder, and the
    // temporary one is deleted when temp goes out of scope.
    const fs::path previous = fs::current_path();
    fs::current_path(temp.Native(L""));
    // The working folder as the system reports it (symbolic links resolved).
    const std::wstring cwd = Utf8ToWide(fs::current_path().string());
    struct Case {
        const wchar_t* name;
        std::wstring full;
        // Null where the path ends in a separator, since there is no last name to point at.
        const wchar_t* filePart;
    } cases[] = {
        {L"clips/./old/../take1.mp4", cwd + L"/clips/take1.mp4", L"take1.mp4"},
        {L"/srv/media/../clips", L"/srv/clips", L"clips"},
        {L"/srv/media/", L"/srv/media/", nullptr},
        {L"/srv/media/..", L"/srv", L"srv"},
        {L"does-not-exist", cwd + L"/does-not-exist", L"does-not-exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.name));
        wchar_t buffer[261];
        // Starts out non-null, so a null after the call must have been written by it.
        wchar_t* filePart = buffer;
        EXPECT_EQ(GetFullPathNameW(c.name, 261, buffer, &filePart), c.full.size());
        EXPECT_EQ(std::wstring(buffer), c.full);
        if (c.filePart) {
            EXPECT_STREQ(filePart, c.filePart);
        } else {
            EXPECT_EQ(filePart, nullptr);
        }
    }
    wchar_t tiny[4];
    // A buffer that is too small gets the size it would need, terminator included, while one that
    // fits gets the length without it. An empty name gives 0.
    EXPECT_EQ(GetFullPathNameW(L"/srv/media", 4, tiny, nullptr), 11u); // 10 + terminator
    EXPECT_EQ(GetFullPathNameW(L"", 4, tiny, nullptr), 0u);
    fs::current_path(previous);
}

} // namespace
