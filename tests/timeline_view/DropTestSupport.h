// What the drop tests of the timeline windows share: a prober that makes every file a short
// video and a shell whose imports go straight into the document's media bin.
#pragma once

#include "app/AppShellServices.h"
#include "document/MediaInfo.h"
#include "document/MediaInfoManager.h"
#include "document/TDocument.h"

#include <vector>

// Every item a four-second video of the canvas's size, without sound unless asked.
class FixedProber : public IMediaProber {
public:
    bool Probe(const CMediaInfo&, CMediaProbeResult& out) override {
        out.duration = 4.0;
        out.width = 1920;
        out.height = 1080;
        out.hasAudio = sound;
        out.sound.duration = sound ? 4.0 : 0.0;
        return true;
    }
    bool sound = false;
};

// The shell as the document sees it: imports go straight into the document's media bin.
class ImportingShell : public IAppShellServices {
public:
    ImportingShell(CTDocument& document, FixedProber& prober)
        : m_document(document), m_prober(prober) {}
    void ImportMediaFiles(const std::vector<CString>& paths, int, int, int) override {
        CMediaInfoManager::ItemList items;
        std::vector<CString> rejected;
        m_document.GetMediaInfoManager()->CreateItemsForFiles(paths, 0, items, rejected);
        for (const auto& item : items)
            item->ProbeWith(m_prober);
        m_document.GetMediaInfoManager()->AddItems(items);
    }
    CString GetThemeSoundFolder() const override { return CString(); }
    void RefreshCanvasDisplayArea() override {}

private:
    CTDocument& m_document;
    FixedProber& m_prober;
};
