// library_clips: writes the preview clips of the libraries into the program's theme folder
// through the engine's encoder. The animation clips show each preset of the animation library
// applied by the editor's own animation code to a generated picture: the preset's range over the
// preview length, eased and placed as the canvas places a clip, drawn frame by frame.
// Usage: library_clips <theme folder>
#include "document/LibraryItems.h"
#include "document/TDocument.h"
#include "document/TMedia.h"
#include "engine/MediaSample.h"
#include "engine/MediaWriter.h"
#include "engine_api/FormatIds.h"
#include "platform/win/TextConversion.h"
#include "properties/AnimationProperty.h"
#include "properties/ImageProperty.h"
#include "properties/PropertyController.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QTransform>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Twice the grid's thumbnail at 100 %, so that every screen scale plays a shrunk picture.
constexpr int kClipWidth = 240;
constexpr int kClipHeight = 140;
constexpr int kFramesPerSecond = 30;
// The animation items' preview length: 2 s 12 frames.
constexpr int kClipFrames = 2 * kFramesPerSecond + 12;

// A clip of the size of the canvas, as a video clip filling the project.
class PreviewPicture final : public CTMedia {
public:
    explicit PreviewPicture(CTDocument* document) : CTMedia(nullptr, document, nullptr) {
        m_type = kElementImage;
    }
    std::uint64_t GetDisplayWorkingSize() const override {
        const auto& canvas = m_document->GetCanvasSettings();
        return std::uint64_t(std::uint32_t(canvas.width)) |
               (std::uint64_t(std::uint32_t(canvas.height)) << 32);
    }
    int CanAddAnimation() const override { return 1; }
};

// A small landscape: sky, sun, two hills and a frame, so that scale, tilt and fade show.
QImage DrawPicture() {
    QImage image(kClipWidth, kClipHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kClipHeight);
    sky.setColorAt(0, QColor(0x3A, 0x8E, 0xE6));
    sky.setColorAt(1, QColor(0xB8, 0xDD, 0xF5));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xD1, 0x4A));
    p.drawEllipse(QPointF(kClipWidth * 0.72, kClipHeight * 0.3), 18, 18);
    p.setBrush(QColor(0x3F, 0x9E, 0x4D));
    p.drawEllipse(QRectF(-60, kClipHeight * 0.62, 220, 120));
    p.setBrush(QColor(0x2E, 0x7D, 0x3A));
    p.drawEllipse(QRectF(90, kClipHeight * 0.7, 220, 110));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xFF, 0xFF, 0xFF), 4));
    p.drawRect(QRectF(2, 2, kClipWidth - 4, kClipHeight - 4));
    return image;
}

QPointF Project(const D2D1_MATRIX_4X4_F& m, double x, double y) {
    const double w = x * m._14 + y * m._24 + m._44;
    const double px = x * m._11 + y * m._21 + m._41;
    const double py = x * m._12 + y * m._22 + m._42;
    return w != 0 ? QPointF(px / w, py / w) : QPointF(px, py);
}

// One frame: the picture placed by the image property at that time over the canvas colour.
void DrawFrame(const QImage& picture, const CImageProperty& image, double toClip, QImage& frame) {
    CImageProperty placed;
    placed.CopyFrom(&image);
    placed.m_transform.xoffset = static_cast<float>(image.m_transform.xoffset * toClip);
    placed.m_transform.yoffset = static_cast<float>(image.m_transform.yoffset * toClip);
    const D2D1_MATRIX_4X4_F m =
        placed.BuildTransformMatrix(kClipWidth, kClipHeight, kClipWidth, kClipHeight);
    QPolygonF from, to;
    from << QPointF(0, 0) << QPointF(kClipWidth, 0) << QPointF(kClipWidth, kClipHeight)
         << QPointF(0, kClipHeight);
    for (const QPointF& corner : from)
        to << Project(m, corner.x(), corner.y());
    QTransform transform;
    frame.fill(QColor(0x10, 0x14, 0x18));
    if (!QTransform::quadToQuad(from, to, transform))
        return;
    QPainter p(&frame);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(std::clamp(image.m_opacity, 0, 100) / 100.0);
    p.setTransform(transform);
    p.drawImage(0, 0, picture);
}

// Our pictures are top-down ARGB32, the engine's bottom-up BGRA: the same bytes per pixel.
QorVE::ComPtr<QorVE::impl::PictureSample> ToSample(const QImage& frame) {
    QorVE::ComPtr<QorVE::impl::PictureSample> sample =
        QorVE::impl::PictureSample::Create(frame.width(), frame.height());
    if (!sample)
        return sample;
    BYTE* pixels = sample->Pixels();
    for (int y = 0; y < frame.height(); ++y)
        std::memcpy(pixels + static_cast<size_t>(frame.height() - 1 - y) * sample->Pitch(),
                    frame.constScanLine(y), static_cast<size_t>(frame.width()) * 4);
    return sample;
}

// The start key frame of the presets whose own start equals their end, so that the clip shows
// where the preset leads to.
void SetDemonstrationStart(int kind, CImageProperty& start) {
    switch (kind) {
    case CAnimationProperty::kRestore:
        start.m_transform.xscale = start.m_transform.yscale = 0.6f;
        start.m_transform.zrotatevalue = 20;
        break;
    case CAnimationProperty::kFullOpacity:
        start.m_opacity = 0;
        break;
    case CAnimationProperty::kScaleToFit:
        start.m_transform.xscale = start.m_transform.yscale = 0.55f;
        start.m_transform.xoffset = -300;
        break;
    default:
        break;
    }
}

bool WriteAnimationClip(const std::string& path, int kind, CTDocument& document,
                        const QImage& picture) {
    auto clip = std::make_shared<PreviewPicture>(&document);
    clip->SetBegin(CTimeStamp(0, 0));
    clip->SetEnd(CTimeStamp(2, 12));
    CPropertyController controller(clip.get());
    CAnimationProperty animation(&controller, kind);
    animation.SetRange(CTimeStamp(0, 0), CTimeStamp(2, 12));
    SetDemonstrationStart(kind, *animation.GetStartImageProperty());
    animation.ApplyPreset();
    const double toClip = static_cast<double>(kClipWidth) / document.GetCanvasSettings().width;

    QorVE::impl::MediaWriter writer;
    QorVE::impl::VideoOutput video;
    video.codecId = QorVE::kCodecH264;
    video.width = kClipWidth;
    video.height = kClipHeight;
    video.frameRate = kFramesPerSecond;
    std::string reason;
    if (!writer.Open(path, QorVE::kContainerMp4, &video, nullptr, 2, &reason)) {
        std::fprintf(stderr, "library_clips: %s: %s\n", path.c_str(), reason.c_str());
        return false;
    }
    QImage frame(kClipWidth, kClipHeight, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < kClipFrames; ++i) {
        const CTimeStamp at(i / kFramesPerSecond, i % kFramesPerSecond);
        DrawFrame(picture, *animation.Evaluate(at), toClip, frame);
        const auto sample = ToSample(frame);
        if (!sample || !writer.WritePicture(sample.Get())) {
            std::fprintf(stderr, "library_clips: %s: %s\n", path.c_str(), writer.Failure().c_str());
            return false;
        }
    }
    if (!writer.Finish()) {
        std::fprintf(stderr, "library_clips: %s: %s\n", path.c_str(), writer.Failure().c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: library_clips <theme folder>\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]) + "/Animation";
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "library_clips: cannot make %s\n", folder.toLocal8Bit().constData());
        return 1;
    }
    CTDocument document;
    const QImage picture = DrawPicture();
    int failures = 0;
    for (const LibraryItemInfo& row : AnimationLibraryItems) {
        const std::string path = folder.toStdString() + "/" + WideToUtf8(row.previewClip);
        if (!WriteAnimationClip(path, row.type, document, picture))
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
