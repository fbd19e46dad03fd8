// A mount table and a sysfs tree made for one test: a fixed disk, a USB stick marked removable,
// a USB hard disk that is not, a network share and the kernel's own file systems, each mounted
// on a real folder of the test so that files can lie on them.
#pragma once

#include "platform/win/MountTable.h"
#include "tests/platform/win/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class MountFixture {
public:
    MountFixture() : m_root(std::filesystem::canonical(m_folder.Path()).string()) {
        for (const char* place : {"disk", "stick", "usbdisk", "net", "sys"})
            std::filesystem::create_directories(m_root + "/" + place);
        // The kernel lists a partition below its disk; the disk's folder says "removable".
        AddBlockDevice("sdy", "sdy1", "devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0",
                       false);
        AddBlockDevice("sdz", "sdz1",
                       "devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0", true);
        AddBlockDevice("sdx", "sdx1",
                       "devices/pci0000:00/0000:00:14.0/usb3/3-2/3-2:1.0/host7/target7:0:0", false);
        table = ParseMountTable("proc /proc proc rw 0 0\n"
                                "/dev/sdy1 " +
                                Disk() +
                                " ext4 rw 0 0\n"
                                "/dev/sdz1 " +
                                Stick() +
                                " vfat rw 0 0\n"
                                "/dev/sdx1 " +
                                UsbDisk() +
                                " ext4 rw 0 0\n"
                                "server:/export " +
                                Net() +
                                " nfs4 rw 0 0\n"
                                "sysfs /sys sysfs rw 0 0\n");
    }

    std::string Disk() const { return m_root + "/disk"; }
    std::string Stick() const { return m_root + "/stick"; }
    std::string UsbDisk() const { return m_root + "/usbdisk"; }
    std::string Net() const { return m_root + "/net"; }
    std::string SysRoot() const { return m_root + "/sys"; }
    // Makes an empty file at the path and gives the path back.
    static std::string Touch(const std::string& path) {
        std::ofstream(path) << "media";
        return path;
    }

    std::vector<MountEntry> table;

private:
    void AddBlockDevice(const std::string& disk, const std::string& partition,
                        const std::string& bus, bool removable) {
        const std::string diskFolder = SysRoot() + "/" + bus + "/block/" + disk;
        std::filesystem::create_directories(diskFolder + "/" + partition);
        std::ofstream(diskFolder + "/removable") << (removable ? "1\n" : "0\n");
        std::filesystem::create_directories(SysRoot() + "/class/block");
        std::filesystem::create_directory_symlink(diskFolder + "/" + partition,
                                                  SysRoot() + "/class/block/" + partition);
    }

    TempFolder m_folder;
    std::string m_root;
};
