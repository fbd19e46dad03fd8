// Decodes the thumbnails of a video file, one at each whole second, through a media bin's
// thumbnail cache (120 x 70) and the preview engine instance, and exits: our side of the
// whole-process thumbnail comparison.
#include "document/CurrentDocument.h"
#include "document/MediaFrameCacheManager.h"
#include "document/MediaInfoManager.h"
#include "document/TDocument.h"
#include "engine_api/Engine.h"
#include "imaging/DIBFactory.h"
#include "platform/win/TextConversion.h"

#include <cstdio>
#include <cstdlib>

// Imports one file into a document's media bin, decodes one thumbnail after another in a plain
// loop and prints how many succeeded. The image factory and the default services, which carry the
// decode engine, are set up before the document is made. The document has a block of its own so
// that it is destroyed before the engine is shut down. The exit code is 0 when every second asked
// for was decoded, 1 when the import or any decode failed and 2 for wrong arguments.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: frame_cache_thumbnails <video file> <seconds>\n");
        return 2;
    }
    const int seconds = std::atoi(argv[2]);
    CreateDIBFactory();
    CMediaBinServices services;
    services.decodeEngine = QorVE::GetQorVedioEngine(QorVE::kEngineModelPreview);
    SetDefaultMediaBinServices(services);
    int decoded = 0;
    {
        CTDocument document;
        SetCurrentDocument(&document);
        CMediaInfoManager& bin = *document.GetMediaInfoManager();
        CMediaInfoManager::ItemList items;
        std::vector<CString> rejected;
        bin.CreateItemsForFiles({CString(Utf8ToWide(argv[1]).c_str())}, 0, items, rejected);
        if (items.empty()) {
            std::fprintf(stderr, "frame_cache_thumbnails: cannot import %s\n", argv[1]);
            return 1;
        }
        bin.AddItems(items);
        CMediaFrameCacheManager& cache = *bin.GetThumbnailCache();
        for (int s = 0; s < seconds; ++s) {
            SIZE box = cache.GetFrameBox();
            // The comparison adds 1 for kDecoded and 0 for any other result, so one missed frame
            // is enough for exit code 1.
            decoded += CMediaFrameCacheManager::DecodeAndCache(
                           cache, MakeFrameKey(items[0]->GetId(), CTimeStamp(s, 0)), box) ==
                       CMediaFrameCacheManager::kDecoded;
        }
        // The workers stop while the document is still alive and current; the end of the block
        // then destroys it.
        bin.StopWorkers();
        SetCurrentDocument(nullptr);
    }
    QorVE::ShutdownQorVedioEngine();
    std::printf("%d\n", decoded);
    return decoded == seconds ? 0 : 1;
}
