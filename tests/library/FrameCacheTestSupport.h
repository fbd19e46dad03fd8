// The frame cache tests' world: a current document whose media bin holds real files (videos
// written by the engine's test-media writer, a PNG decoded by our plug-ins), the preview engine,
// and clips of the still and video kinds.
#pragma once

#include "controls/DpiScale.h"
#include "document/CurrentDocument.h"
#include "document/EngineMediaProber.h"
#include "document/MainFrameCache.h"
#include "document/MediaFrameCacheManager.h"
#include "document/MediaInfoManager.h"
#include "document/TDocument.h"
#include "document/TMedia.h"
#include "engine_api/Engine.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "platform/win/Registry.h"
#include "platform/win/TextConversion.h"
#include "plugins/PlugInManager.h"
#include "properties/PropertyController.h"
#include "tests/engine/TestMediaWriter.h"
#include "tests/platform/win/TempFolder.h"
#include "tests/plugins/modules/Fixtures.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>

// A still (kElementImage) or video (kElementVideo) clip of a media-bin item, able to take
// transitions, with the working size the decode boxes come from.
class PictureClip : public CTMedia {
public:
    PictureClip(CTDocument* document, CMediaInfo* item, int type, SIZE working)
        : CTMedia(nullptr, document, item), m_working(working) {
        m_type = type;
        SetPropertyController(std::make_unique<CPropertyController>(this));
    }
    int HasImageProperty() const override { return 1; }
    int CanAddTransition() const override { return 1; }
    int HasFreeDuration() const override { return m_type == kElementImage; }
    std::uint64_t GetWorkingSize() const override {
        return std::uint64_t(std::uint32_t(m_working.cx)) |
               (std::uint64_t(std::uint32_t(m_working.cy)) << 32);
    }

private:
    SIZE m_working;
};

inline CDIBPtr SmallFrame(int width = 4, int height = 4) {
    CreateDIBFactory();
    return GetDIBFactory()->GetDIB(width, height, 32, 0, nullptr, nullptr, FALSE, 0);
}

class FrameCacheTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new TempFolder;
        RegistryCloseStore();
        s_env = new ScopedEnv("QOR_REGISTRY_PATH", s_folder->File("registry.sqlite3"));
        CreateDIBFactory();
        PlugInHostParams params;
        params.companyName = L"Qor Systems";
        params.productName = L"Kestra Reelforge 4";
        params.quiet = 1;
        static int resources = 0;
        params.resourceModule = reinterpret_cast<HINSTANCE>(&resources);
        GetPlugInManager().Init(params, 0);
        GetPlugInManager().AddFolder(Utf8ToWide(RF_PROGRAM_PLUGINS_DIR).c_str());
        GetPlugInManager().Scan(kDecoderKind);
    }
    static void TearDownTestSuite() {
        delete s_env;
        delete s_folder;
        s_videos.clear();
        s_env = nullptr;
        s_folder = nullptr;
    }
    void SetUp() override {
        CDpiScale::SetScreenDpi(96, 96);
        SetCurrentDocument(&m_document);
    }
    void TearDown() override {
        ReleaseMainFrameCache();
        SetCurrentDocument(nullptr);
        m_document.GetMediaInfoManager()->StopWorkers();
    }

    static QorVE::IQorVideoEngine* Engine() {
        return QorVE::GetQorVedioEngine(QorVE::kEngineModelPreview);
    }
    // A video written once per suite under that name; empty with the reason when the encoders
    // are missing.
    static std::string Video(const std::string& name, const rf::testmedia::MediaSpec& spec) {
        std::map<std::string, std::string>& made = s_videos;
        if (const auto found = made.find(name); found != made.end())
            return found->second;
        std::string reason;
        const std::string path = s_folder->File(name);
        made[name] = rf::testmedia::WriteMedia(path, spec, &reason) ? path : std::string();
        return made[name];
    }
    static std::string Png(const std::string& name, int width, int height) {
        const std::string path = s_folder->File(name);
        WriteFile(path, WritePng(width, height, 6, 8, false));
        return path;
    }
    // Puts the file in the document's media bin, probed through the engine; its id.
    std::shared_ptr<CMediaInfo> Import(const std::string& path) {
        CMediaInfoManager& bin = *m_document.GetMediaInfoManager();
        CMediaInfoManager::ItemList items;
        std::vector<CString> rejected;
        bin.CreateItemsForFiles({CString(Utf8ToWide(path).c_str())}, 0, items, rejected);
        if (items.empty())
            return {};
        CEngineMediaProber prober(QorVE::GetQorVedioEngine(QorVE::kEngineModelMain), nullptr);
        if (items[0]->GetKind() != kMediaKindImage)
            items[0]->ProbeWith(prober);
        bin.AddItems(items);
        return items[0];
    }

    CTDocument m_document;
    inline static TempFolder* s_folder = nullptr;
    inline static ScopedEnv* s_env = nullptr;
    // The videos written into the suite's folder, by name.
    inline static std::map<std::string, std::string> s_videos;
};

// A clip of 160 x 120 with sound, 2 s at 30 per second.
inline rf::testmedia::MediaSpec SmallVideo(int rotation = 0) {
    rf::testmedia::MediaSpec spec;
    spec.rotation = rotation;
    return spec;
}

#define RF_REQUIRE_FILE(path)                                                                      \
    do {                                                                                           \
        if ((path).empty())                                                                        \
            GTEST_SKIP() << "test media could not be written (encoder missing)";                   \
    } while (0)
