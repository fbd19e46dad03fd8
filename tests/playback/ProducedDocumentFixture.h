// A project on the real engine with its settings in a private registry and the counting clip
// probed: what the tests that produce files share. The display area is 320 x 240.
#pragma once

#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/MediaInfo.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TVideo.h"
#include "effects/Direct2DManager.h"
#include "imaging/DIBFactory.h"
#include "platform/mfc/TestSupport.h"
#include "platform/win/Registry.h"
#include "settings/Options.h"
#include "tests/platform/win/TempFolder.h"
#include "tests/playback/CountingClip.h"

#include <gtest/gtest.h>
#include <memory>

// Gives each test a fresh document on a small canvas, with its settings read from a registry file
// in a temporary folder, and puts clips of one probed item on its tracks. SetOptions and
// SetCurrentDocument receive raw pointers to objects the fixture owns, so TearDown clears each
// pointer before it destroys the object behind it. Tests reach tracks by child index and add clips
// through AddVideo once SetUp has passed.
class ProducedDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SharedCountingClip().available)
            GTEST_SKIP() << SharedCountingClip().why;
        rf::mfc::test::EnsureApplication();
        CreateDIBFactory();
        CDirect2DManager::CreateInstance();
        InstallElementFactories();
        RegistryCloseStore();
        env = std::make_unique<ScopedEnv>("QOR_REGISTRY_PATH", registry.File("registry.sqlite3"));
        settings = std::make_unique<COptions>(L"Software\\Qor Systems\\Kestra Reelforge\\40");
        SetOptions(settings.get());
        document = std::make_unique<CTDocument>();
        SetCurrentDocument(document.get());
        document->NewDocument();
        document->GetCanvasSettings().width = 320;
        document->GetCanvasSettings().height = 240;
        item = ProbeCountingClip();
        ASSERT_TRUE(item);
    }
    // GoogleTest runs this even when SetUp skipped or failed, so each step has to cope with
    // members that are still empty.
    void TearDown() override {
        SetCurrentDocument(nullptr);
        document.reset();
        SetOptions(nullptr);
        settings.reset();
        RegistryCloseStore();
    }
    CTTrack& Track(int index) {
        // The index must name a child that is a CTTrack: for another type the cast yields null,
        // which is dereferenced here.
        return *std::dynamic_pointer_cast<CTTrack>(document->GetChildAt(index));
    }
    std::shared_ptr<CTVideo> AddVideo(int track, CTimeStamp begin, CTimeStamp end, CTimeStamp in) {
        auto clip = std::make_shared<CTVideo>(&Track(track), document.get(), item.get());
        clip->SetBegin(begin);
        clip->SetEnd(end);
        clip->SetInPoint(in);
        // The source range gets the same length as the timeline range: begin 2 s, end 5 s and in
        // point 1 s give an internal end of 4 s.
        clip->SetInternalEnd(in.Plus(end.Minus(begin)));
        Track(track).AddChild(clip);
        document->MoveTo(CTimeStamp());
        return clip;
    }
    TempFolder folder;
    TempFolder registry;
    // Declared after the folders, so the variable is put back before the folder it points into is
    // destroyed.
    std::unique_ptr<ScopedEnv> env;
    std::unique_ptr<COptions> settings;
    std::unique_ptr<CVideoInfo> item;
    std::unique_ptr<CTDocument> document;
};
