// The machine's product list and the user's update file as package setup and the message
// centre leave them, for the update tests.
#pragma once

#include "notices/InstalledProducts.h"
#include "notices/UpdateSerializer.h"
#include "tests/notices/NoticesFixture.h"

#include <fstream>
#include <sstream>

// Several tests compare this spelling letter for letter, while the product check is also tried in
// lower case.
inline constexpr const wchar_t* kTestProductId = L"KestraReelforge4";
inline constexpr std::int32_t kTestBuild = 933;

class UpdateTest : public NoticesTest {
protected:
    // A product of the machine's list; a build below 0 writes none.
    static void SeedProduct(const std::wstring& id, const std::wstring& regPath, std::int32_t build,
                            std::uint32_t conly = 1) {
        // Each product has a key of its own under the Products key, named by its id.
        const std::wstring key = std::wstring(kProductsKey) + L"\\" + id;
        // The two zero bytes are the UTF-16 terminator that a REG_SZ value carries within its
        // size.
        SeedBytes(L"name", REG_SZ, WideToUtf16LEBytes(id) + std::string(2, '\0'),
                  HKEY_LOCAL_MACHINE, key);
        SeedBytes(L"reg_path", REG_SZ, WideToUtf16LEBytes(regPath) + std::string(2, '\0'),
                  HKEY_LOCAL_MACHINE, key);
        SeedDword(L"conly", conly, HKEY_LOCAL_MACHINE, key);
        // Skipped for a negative build, since the cast would store -1 as 4294967295, a huge
        // installed build.
        if (build >= 0)
            SeedDword(kInstalledBuildValue, static_cast<std::uint32_t>(build), HKEY_LOCAL_MACHINE,
                      key);
    }
    static void SeedThisProduct(std::int32_t build = kTestBuild) {
        // Calling it again with another build moves the installed version up or down between two
        // loads.
        SeedProduct(kTestProductId, kTestProductKey, build);
    }

    std::string UpdateFolderPath() const {
        return DataHome() + "/Qor Systems/QorIDHerald2/20/update";
    }
    std::string ManifestPath() const { return UpdateFolderPath() + "/manifest.xml"; }

    void WriteManifest(const std::vector<UpdateRecord>& records) const {
        // An ofstream makes no folders, so without this the open would fail and nothing would be
        // written.
        std::filesystem::create_directories(UpdateFolderPath());
        // Binary keeps the serializer's own CR LF pairs; text mode on Windows would put another CR
        // before each LF.
        std::ofstream file(ManifestPath(), std::ios::binary);
        XmlUpdateSerializer().Write(records, file);
    }
    std::string ManifestBytes() const {
        std::ifstream file(ManifestPath(), std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }
    std::vector<UpdateRecord> ManifestRecords() const {
        std::ifstream file(ManifestPath(), std::ios::binary);
        std::vector<UpdateRecord> records;
        // The result is dropped, so a file without a root shows as an empty list.
        XmlUpdateSerializer().Read(file, records);
        return records;
    }

    // Fills the fields the reader requires, so the record survives a round trip through the file;
    // id and version also shape the address and title, as in "Update 950".
    static UpdateRecord Notice(const std::wstring& id, const std::wstring& version,
                               std::int32_t status = New,
                               const std::wstring& pid = kTestProductId) {
        UpdateRecord record;
        record.pid = pid;
        record.id = id;
        record.title = L"Update " + version;
        record.downloadUrl = L"https://download.test/" + id;
        record.date = L"2026-12-01";
        record.version = version;
        record.status = status;
        return record;
    }

    // "uv" and "udu" under the key, or "<none>".
    static std::wstring UpdateValues(const std::wstring& regPath = kTestProductKey) {
        std::wstring version, address;
        // Values that are present but empty give "|", which tells a cleared product from one
        // without values.
        if (!ReadUpdateValues(regPath, &version, &address))
            return L"<none>";
        return version + L"|" + address;
    }
};
