/*
 * Checks how the recorder picks, creates and replaces its output and temporary folders, and how it
 * tells external drives from fixed ones. The tests build a mount table out of real folders and
 * give each place a pretended amount of free space, so the choice does not depend on the machine.
 * Folder settings are stored first and then read through a new settings object, whose getters make
 * the folder or fall back to the default. The drive tests pass one list through several lookups,
 * because a lookup that misses rescans the mounts and adds to that list.
 */
#include "recorder/Options.h"
#include "tests/recorder/RecorderFixture.h"

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace recorder;

namespace {

// The recorder's settings object, not the editor's.
using COptions = recorder::COptions;

std::vector<MountEntry> Parse(const std::string& text) {
    return ParseMountTable(text);
}

CString Wide(const std::string& text) {
    return CString(Utf8ToWide(text));
}

class RecorderFoldersTest : public RecorderTest {
protected:
    // A fixed disk of the test at a fresh folder (no sysfs record: a fixed disk).
    std::string AddDisk(const std::string& name) {
        const std::string place = folder.File(name);
        // The folder must really exist, since choosing a default tries to make a folder in each
        // candidate.
        std::filesystem::create_directories(place);
        return place;
    }
    static std::string Line(const std::string& device, const std::string& place,
                            const std::string& type) {
        // The six fields of a Linux mount table line. Spaces separate them, so a place with a
        // space in its name would be split wrongly.
        return device + " " + place + " " + type + " rw 0 0\n";
    }
};

TEST_F(RecorderFoldersTest, TheTemporaryDefaultIsTheLocalFixedPlaceWithTheMostFreeSpace) {
    const std::string small = AddDisk("small"), big = AddDisk("big"), ram = AddDisk("ram");
    std::vector<MountEntry> table = mounts.table; // disk, stick, USB disk, network share
    for (const MountEntry& m : Parse(Line("/dev/sdw1", small, "ext4") +
                                     Line("/dev/sdv1", big, "xfs") + Line("tmpfs", ram, "tmpfs")))
        table.push_back(m);
    // The places that must be ruled out by type get 2 to the power 50 bytes, far more than the
    // rest. If one of them were let through, it would win and the test would fail. Among those
    // left, 200 beats 100 and 50.
    const unsigned long long huge = 1ull << 50;
    UseMounts(table, {{mounts.Disk(), 100},
                      {small, 50},
                      {big, 200},
                      {ram, huge},
                      {mounts.Stick(), huge},
                      {mounts.UsbDisk(), huge},
                      {mounts.Net(), huge}});
    EXPECT_EQ(CGeneralOptions::GetDefaultTempFolder(), Wide(big + PrivateTempName()));
    EXPECT_FALSE(std::filesystem::exists(big + PrivateTempName())) << "not made here";
    for (const auto& entry : std::filesystem::directory_iterator(big))
        ADD_FAILURE() << "the probe folder was left behind: " << entry.path();
}

TEST_F(RecorderFoldersTest, EqualFreeSpaceGoesToTheEarlierMount) {
    const std::string first = AddDisk("first"), second = AddDisk("second");
    // With 500 on both, a later mount would need strictly more space to take over.
    UseMounts(Parse(Line("/dev/sdw1", first, "ext4") + Line("/dev/sdv1", second, "ext4")),
              {{first, 500}, {second, 500}});
    EXPECT_EQ(CGeneralOptions::GetDefaultTempFolder(), Wide(first + PrivateTempName()));
}

TEST_F(RecorderFoldersTest, APlaceWhereNoFolderCanBeMadeIsSkippedAndNothingLeavesItEmpty) {
    // A plain file stands where the mount should be, so making a folder below it fails even for
    // root, whom permission bits would not stop. The other mount is ruled out as tmpfs.
    const std::string file = folder.File("not-a-folder");
    std::ofstream(file) << "x";
    UseMounts(Parse(Line("/dev/sdw1", file, "ext4") + Line("tmpfs", mounts.Disk(), "tmpfs")));
    EXPECT_EQ(CGeneralOptions::GetDefaultTempFolder(), L"");
}

TEST_F(RecorderFoldersTest, TheDefaultTemporaryFolderIsKeptToThisUserAlone) {
    ScopedEnv cache("XDG_CACHE_HOME", folder.File("cache"));
    // For the place that holds the home folder the result lies in the user's cache folder. Other
    // places get the private name directly below their root, and for "/" the slash is not doubled.
    EXPECT_EQ(recorder::PrivateTemporaryFolder(Home(), Home()),
              folder.File("cache") + "/KestraReelforge");
    EXPECT_EQ(recorder::PrivateTemporaryFolder("/", Home()), PrivateTempName());
    EXPECT_EQ(recorder::PrivateTemporaryFolder(mounts.Disk(), Home()),
              mounts.Disk() + PrivateTempName());

    const std::string made = mounts.Disk() + PrivateTempName();
    const auto mode = [&] {
        struct stat info {};
        // lstat looks at the entry itself and would not follow a link. The mask keeps just the
        // permission bits.
        lstat(made.c_str(), &info);
        return info.st_mode & 0777;
    };
    const auto temporary = [&] {
        // A new settings object for each call makes the folder check run again from the start.
        COptions options(kRecorderRegistryKey);
        CString folder;
        WithGroup<CGeneralOptions>(options, &COptions::GetGeneralOptions,
                                   [&](auto& g) { folder = g.GetTempFolder(); });
        return folder;
    };
    // Made private, and one left open before is closed again.
    EXPECT_EQ(temporary(), Wide(made));
    EXPECT_EQ(mode(), 0700u);
    chmod(made.c_str(), 0777);
    EXPECT_EQ(temporary(), Wide(made));
    EXPECT_EQ(mode(), 0700u);
    if (geteuid() != 0)
        return; // handing the folder to another user takes root
    // Another user made it first: not used, and left as it is.
    ASSERT_EQ(chown(made.c_str(), 64123, 64123), 0);
    chmod(made.c_str(), 0777);
    EXPECT_NE(temporary(), Wide(made));
    EXPECT_EQ(mode(), 0777u);
}

TEST_F(RecorderFoldersTest, TheFolderRuleKeepsMakesOrReplacesTheStoredFolders) {
    const std::string file = folder.File("plain-file");
    std::ofstream(file) << "x";
    // The first two folders do not exist yet, one of them several levels deep, and are made.
    // Nothing can be made below a plain file, so that case falls back to the default, as does a
    // setting with no folder.
    const struct {
        std::string stored;
        std::string expected; // "" the default
        bool made;
    } cases[] = {
        {mounts.Disk() + "/kept", mounts.Disk() + "/kept", true},
        {mounts.Disk() + "/new/deep/levels", mounts.Disk() + "/new/deep/levels", true},
        {file + "/below-a-file", "", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        StoreText(L"ScreenCaptureOutputFolder", Utf8ToWide(c.stored));
        COptions options(kRecorderRegistryKey);
        // The result is asserted so that a group that cannot be reached fails the case instead of
        // skipping the checks inside.
        ASSERT_TRUE(WithGroup<CGeneralOptions>(options, &COptions::GetGeneralOptions, [&](auto& g) {
            const CString expected =
                c.expected.empty() ? CGeneralOptions::GetDefaultOutputFolder() : Wide(c.expected);
            EXPECT_EQ(g.GetOutputFolder(), expected);
            EXPECT_TRUE(std::filesystem::is_directory(WideToUtf8(expected.str())))
                << "the folder, or the default in its place, exists";
        }));
    }
    EXPECT_EQ(CGeneralOptions::GetDefaultOutputFolder(),
              Wide(Home() + "/Documents/Qor Systems/Kestra Reelforge/40"));
}

TEST_F(RecorderFoldersTest, AFolderDeletedWhileRunningIsMadeAgainAndAVanishedOneReplacedAndSaved) {
    const std::string place = mounts.Disk() + "/videos";
    StoreText(L"ScreenCaptureOutputFolder", Utf8ToWide(place));
    const std::string vanishing = mounts.Stick() + "/gone";
    StoreText(L"ScreenCaptureTempFolder", Utf8ToWide(vanishing));
    {
        COptions options(kRecorderRegistryKey);
        WithGroup<CGeneralOptions>(options, &COptions::GetGeneralOptions, [&](auto& g) {
            // This removes only an empty folder, which is what loading the group has just made.
            // The getter has to notice the loss and make it again.
            std::filesystem::remove(place);
            EXPECT_EQ(g.GetOutputFolder(), Wide(place));
            EXPECT_TRUE(std::filesystem::is_directory(place));
            // The drive goes: the stored temporary folder cannot be made any more.
            std::filesystem::remove_all(mounts.Stick());
            // A file in the drive's place blocks the path, so the folder cannot simply be
            // recreated. The getter then falls back to the default, and SaveAll writes that
            // replacement over the stored path.
            std::ofstream(mounts.Stick()) << "a file where the drive was";
            EXPECT_EQ(g.GetTempFolder(), CGeneralOptions::GetDefaultTempFolder());
        });
        options.SaveAll();
    }
    EXPECT_EQ(StoredText(L"ScreenCaptureTempFolder"),
              Utf8ToWide(mounts.Disk() + PrivateTempName()));
}

TEST_F(RecorderFoldersTest, TheDriveLookupWarnsForRemovableUsbNetworkAndUnlistedPlaces) {
    CDriveList list;
    RefreshDriveList(list, mounts.table, mounts.SysRoot());
    const struct {
        std::string folder;
        bool external;
    } cases[] = {
        {mounts.Disk() + "/videos", false}, {mounts.Stick() + "/videos", true},
        {mounts.UsbDisk(), true}, // a fixed disk on a USB bus
        {mounts.Net() + "/share", true},    {"", false},
        {"/outside/every/mount", true},
    };
    // Being on a fixed disk is not enough, as the USB disk shows, and a path under no listed mount
    // is treated as external. With no folder given there is nothing to warn about.
    for (const auto& c : cases)
        EXPECT_EQ(IsExternalFolder(list, Wide(c.folder)), c.external) << c.folder;
}

TEST_F(RecorderFoldersTest, AMountAttachedLaterIsFoundByOneRescanAndThenWithoutOne) {
    CDriveList list;
    RefreshDriveList(list, mounts.table, mounts.SysRoot());
    const size_t listed = list.size();
    const std::string later = AddDisk("attached-later");
    std::vector<MountEntry> table = mounts.table;
    table.push_back(Parse(Line("/dev/sdz1", later, "vfat"))[0]); // the removable stick's device
    // The mounts change but the list still holds the first scan, so the next lookup has to miss
    // and scan again.
    SetMounts(table);
    EXPECT_TRUE(IsExternalFolder(list, Wide(later + "/clip")));
    // An unlisted place would also count as external, so the result above does not prove that the
    // new mount was found. The size does: it grows by one scan here, and a second scan would make
    // it grow again two lines down.
    EXPECT_EQ(list.size(), listed + table.size() - 2) << "the rescan appends every drive again";
    EXPECT_TRUE(IsExternalFolder(list, Wide(later)));
    EXPECT_EQ(list.size(), listed + table.size() - 2) << "found without another rescan";
    EXPECT_FALSE(IsRemovableOrUnlistedRoot(list, Wide(mounts.Disk())))
        << "a drive listed twice: the earlier record answers";
}

TEST_F(RecorderFoldersTest, ARootNoScanListsCountsAsRemovable) {
    CDriveList list;
    // The list starts empty, so the root is looked up, missed, scanned for and missed again before
    // the answer is given.
    EXPECT_TRUE(IsRemovableOrUnlistedRoot(list, L"/not/a/mount"));
    EXPECT_FALSE(list.empty()) << "the scan appended what it found";
}

} // namespace
