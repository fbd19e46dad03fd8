/*
 * Checks how mounted drives are listed, classified and matched against paths. Most cases give
 * RefreshDriveList a made-up mount table and bus folder from MountFixture and then query the list
 * through CDriveData's static functions. The last case reads the machine's real mounts and watches
 * for file descriptors left open.
 */
#include "shell/DriveData.h"

#include "platform/win/TextConversion.h"
#include "tests/shell/MountFixture.h"

#include <gtest/gtest.h>

namespace {

CString Wide(const std::string& text) {
    return CString(Utf8ToWide(text).c_str());
}

TEST(DriveData, ANewRecordHasNoKindAndNoRoot) {
    const CDriveData drive;
    EXPECT_EQ(drive.kind, kDriveUnknown);
    EXPECT_TRUE(drive.root.IsEmpty());
}

TEST(DriveData, MountsAreClassifiedByDeviceBusAndFileSystem) {
    const MountFixture mounts;
    CDriveList list;
    list.push_back(std::make_shared<CDriveData>()); // emptied first
    RefreshDriveList(list, mounts.table, mounts.SysRoot());
    const struct Case {
        std::string root;
        int kind;
    } expected[] = {
        {mounts.Disk(), kDriveFixed},
        {mounts.Stick(), kDriveRemovable},   // marked removable
        {mounts.UsbDisk(), kDriveRemovable}, // fixed, but on a USB bus
        {mounts.Net(), kDriveRemote},
    };
    // The sizes must agree before the loop, which indexes the expected rows by list position; the
    // list's order is checked along with its content.
    ASSERT_EQ(list.size(), std::size(expected)) << "the kernel's own file systems are left out";
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(expected[i].root);
        EXPECT_EQ(WideToUtf8(list[i]->root.str()), expected[i].root);
        EXPECT_EQ(list[i]->kind, expected[i].kind);
    }
}

TEST(DriveData, RemovableRootsMatchExactlyAndNetworkRootsAreNotRemovable) {
    const MountFixture mounts;
    CDriveList list;
    RefreshDriveList(list, mounts.table, mounts.SysRoot());
    EXPECT_TRUE(CDriveData::IsRemovableRoot(list, Wide(mounts.Stick())));
    EXPECT_TRUE(CDriveData::IsRemovableRoot(list, Wide(mounts.UsbDisk())));
    EXPECT_FALSE(CDriveData::IsRemovableRoot(list, Wide(mounts.Disk())));
    EXPECT_FALSE(CDriveData::IsRemovableRoot(list, Wide(mounts.Net())));
    // Roots are compared as whole strings, so even a trailing slash makes a different root.
    EXPECT_FALSE(CDriveData::IsRemovableRoot(list, Wide(mounts.Stick() + "/")));
    std::string upper = mounts.Stick();
    upper.back() = 'K';
    EXPECT_FALSE(CDriveData::IsRemovableRoot(list, Wide(upper))) << "case matters";
}

TEST(DriveData, APathIsExternalWhenTheMountHoldingItIsRemovableOrNetworked) {
    const MountFixture mounts;
    CDriveList list;
    RefreshDriveList(list, mounts.table, mounts.SysRoot());
    // The link is made after the list was filled, so the query itself has to resolve it: the path
    // starts on the fixed disk but ends on the stick.
    std::filesystem::create_directory_symlink(mounts.Stick(), mounts.Disk() + "/to-stick");
    const struct Case {
        std::string path;
        bool external;
    } cases[] = {
        {mounts.Disk() + "/clip.mp4", false},
        {mounts.Stick() + "/clip.mp4", true},
        {mounts.Stick() + "/new/folder/clip.mp4", true}, // not there yet
        {mounts.UsbDisk() + "/a.wav", true},
        {mounts.Net() + "/share/b.png", true},
        {mounts.Disk() + "/to-stick/clip.mp4", true}, // a link leads onto the stick
        {mounts.Stick() + "x/clip.mp4", false},       // a longer name is another folder
        {"/nowhere/listed.mp4", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDriveData::IsExternalPath(list, Wide(c.path)), c.external) << c.path;
}

int OpenDescriptors() {
    int count = 0;
    // Iterating opens a descriptor that may be counted as well. It adds the same amount to both
    // counts, so comparing them still works.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

TEST(DriveData, RefreshingTheRealListLeavesNothingOpen) {
    CDriveList list;
    // The first refresh comes before the baseline, so that something opened once on first use is
    // not taken for a leak.
    RefreshDriveList(list);
    const int before = OpenDescriptors();
    // One descriptor lost per refresh would raise the count by 50.
    for (int i = 0; i < 50; ++i)
        RefreshDriveList(list);
    EXPECT_EQ(OpenDescriptors(), before);
    ASSERT_NE(CDriveData::FindDriveOf(list, L"/"), nullptr) << "the root file system is listed";
}

} // namespace
