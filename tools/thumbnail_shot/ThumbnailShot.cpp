// Writes one PNG with the thumbnails the editor makes of a generated still (a 1920 x 1080
// 32-bit card of fine lines, rings and colour bars, fitted with FitImageWithin into the media
// bin's frame box) and of a frame of a generated 1280 x 720 video (through the media bin's
// frame cache and the preview engine), each at its own size and enlarged four times.
// Usage: thumbnail_shot <out.png> [work folder]
#include "document/CurrentDocument.h"
#include "document/MediaFrameCacheManager.h"
#include "document/MediaInfoManager.h"
#include "document/TDocument.h"
#include "effects/Direct2DManager.h"
#include "effects/FilterGpuRunner.h"
#include "engine_api/Engine.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/ImageGeometry.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "platform/win/TextConversion.h"
#include "settings/ImageFileHelpers.h"
#include "tests/engine/TestMediaWriter.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// The program gathers labelled images in a list of shots, then lays them out on one sheet and
// saves it. Each source can fail by itself: a shot that yields no image is left out and the rest
// still go on the sheet. The image factory, the drawing manager and the filter runner are set up
// before any picture is made and taken down after the last image is released. The sheet is passed
// over twice, first to measure it and then to paint it, so both passes must advance by the same
// amounts.
CDIBPtr MakeStill(int width, int height) {
    CDIBPtr card = GetDIBFactory()->GetDIB(width, height, 32, 0, nullptr, nullptr, FALSE, 0);
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom first while y counts from the top, so with 1080 rows y = 0 goes
        // to row 1079. ToQImage turns the order back the same way.
        BYTE* p = card->GetRow(height - 1 - y);
        for (int x = 0; x < width; ++x, p += 4) {
            const double r = std::hypot(x - width / 2.0, y - height / 2.0);
            const bool ring = std::fmod(r, 24.0) < 3.0;
            const bool line = x % 9 == 0 || y % 9 == 0;
            // The index runs from 0 to 7, and its three bits switch blue, green and red. At width
            // 1920 a bar is 240 pixels wide; x = 1200 gives bar 5, so blue is 230, green 40 and
            // red 210.
            const int bar = 8 * x / width;
            p[0] = BYTE(bar & 1 ? 230 : 30);
            p[1] = BYTE(bar & 2 ? 220 : 40);
            p[2] = BYTE(bar & 4 ? 210 : 50);
            // Lines are drawn only in the lower half, which leaves the upper bars plain but for
            // the rings. Where a ring and a line cross, the white ring wins over the black line.
            if (ring || (line && y > height / 2))
                p[0] = p[1] = p[2] = ring ? 255 : 0;
            p[3] = 255;
        }
    }
    return card;
}

QImage ToQImage(const CDIBPtr& image) {
    // The loop below steps four bytes a pixel, so a 24-bit picture such as the Lanczos3 one has to
    // be widened first.
    const CDIBPtr bgra = ConvertDIB(image, PF_BGRA32);
    QImage out(image->GetWidth(), image->GetHeight(), QImage::Format_ARGB32);
    for (int y = 0; y < image->GetHeight(); ++y) {
        const BYTE* row = bgra->GetRow(image->GetHeight() - 1 - y);
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < image->GetWidth(); ++x)
            line[x] = qRgba(row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]);
    }
    return out;
}

// The video frame at one second through the media bin's thumbnail cache.
CDIBPtr VideoThumbnail(const std::string& path) {
    CMediaBinServices services;
    services.decodeEngine = QorVE::GetQorVedioEngine(QorVE::kEngineModelPreview);
    SetDefaultMediaBinServices(services);
    CDIBPtr thumbnail;
    CTDocument document;
    // The current document points at a local object from here on, so it has to be cleared before
    // this function returns.
    SetCurrentDocument(&document);
    CMediaInfoManager& bin = *document.GetMediaInfoManager();
    CMediaInfoManager::ItemList items;
    std::vector<CString> rejected;
    bin.CreateItemsForFiles({CString(Utf8ToWide(path).c_str())}, 0, items, rejected);
    // With no item made from the file the thumbnail stays null, and the caller then leaves the
    // shot out.
    if (!items.empty()) {
        bin.AddItems(items);
        CMediaFrameCacheManager& cache = *bin.GetThumbnailCache();
        SIZE box = cache.GetFrameBox();
        const CFrameKey key = MakeFrameKey(items[0]->GetId(), CTimeStamp(1, 0));
        // The frame is fetched from the cache only after a decode that succeeded; any other result
        // also returns null.
        if (CMediaFrameCacheManager::DecodeAndCache(cache, key, box) ==
            CMediaFrameCacheManager::kDecoded)
            cache.GetFrame(key, thumbnail, 1);
    }
    // The workers stop while the document and its bin still exist, since both are destroyed on
    // return.
    bin.StopWorkers();
    SetCurrentDocument(nullptr);
    return thumbnail;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: thumbnail_shot <out.png> [work folder]\n");
        return 2;
    }
    const std::string folder = argc > 2 ? argv[2] : "/tmp";
    QGuiApplication app(argc, argv);
    CreateDIBFactory();
    // The 32-bit fit runs the drawing engine's cubic, as in the editor.
    CDirect2DManager::CreateInstance();
    InstallFilterGpuRunner();
    std::vector<std::pair<std::string, CDIBPtr>> shots;
    {
        // The label and the Lanczos3 resample both read this box after the fit, so they go by the
        // same size.
        SIZE box{120, 70};
        CDIBPtr still;
        const CDIBPtr card = MakeStill(1920, 1080);
        if (FitImageWithin(card, still, box))
            shots.emplace_back("still 1920 x 1080 -> " + std::to_string(box.cx) + " x " +
                                   std::to_string(box.cy) + " (32-bit: the drawn cubic)",
                               still);
        // Beside it the separable Lanczos3 that 24-bit pictures and the fallback take.
        if (CDIBPtr lanczos = ResampleDIB(ConvertDIB(card, PF_BGR24), box, 5, nullptr, nullptr))
            shots.emplace_back("the same still at 24 bits, Lanczos3", lanczos);
        rf::testmedia::MediaSpec spec;
        spec.width = 1280;
        spec.height = 720;
        spec.withSound = false;
        const std::string video = folder + "/thumbnail_shot.mp4";
        std::string reason;
        CDIBPtr frame;
        // A video that can't be written is reported on stderr but doesn't end the run or change
        // the exit code.
        if (rf::testmedia::WriteMedia(video, spec, &reason))
            frame = VideoThumbnail(video);
        else
            std::fprintf(stderr, "thumbnail_shot: no video: %s\n", reason.c_str());
        if (frame)
            shots.emplace_back("video 1280 x 720 at 1 s -> " + std::to_string(frame->GetWidth()) +
                                   " x " + std::to_string(frame->GetHeight()),
                               frame);
    }
    const int scale = 4, labelHeight = 18, margin = 8;
    int width = 0, height = margin;
    for (const auto& [label, image] : shots) {
        // The three margins stand left of, between and right of the two pictures. An image 120
        // wide needs 24 + 120 * 5 = 624 pixels.
        width = std::max(width, margin * 3 + image->GetWidth() * (1 + scale));
        height += image->GetHeight() * scale + labelHeight + margin;
    }
    // The minimum of 200 keeps the sheet from having zero width when there are no shots.
    QImage sheet(std::max(width, 200), height, QImage::Format_ARGB32);
    sheet.fill(QColor(40, 40, 44));
    {
        // The painter lives in its own block so that it has finished with the sheet before the
        // save.
        QPainter painter(&sheet);
        painter.setPen(Qt::white);
        painter.setFont(QFont("DejaVu Sans", 9));
        int y = margin;
        for (const auto& [label, image] : shots) {
            // The text position is the baseline, hence 12 pixels down inside the 18-pixel label
            // band.
            painter.drawText(margin, y + 12, QString::fromStdString(label));
            y += labelHeight;
            const QImage picture = ToQImage(image);
            painter.drawImage(margin, y, picture);
            // Without a smoothing hint the painter repeats pixels, so each thumbnail pixel shows
            // as a plain 4 x 4 block.
            painter.drawImage(QRect(margin * 2 + image->GetWidth(), y, image->GetWidth() * scale,
                                    image->GetHeight() * scale),
                              picture);
            y += image->GetHeight() * scale + margin;
        }
    }
    const bool saved = sheet.save(QString::fromUtf8(argv[1]));
    // The images are let go before the factory that made them is destroyed.
    shots.clear();
    SetFilterGpuRunner(nullptr);
    CDirect2DManager::ReleaseInstance();
    QorVE::ShutdownQorVedioEngine();
    DestroyDIBFactory();
    return saved ? 0 : 1;
}
