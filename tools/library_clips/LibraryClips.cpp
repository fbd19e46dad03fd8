// library_clips: writes the preview clips of the libraries into the program's theme folder
// through the engine's encoder. The animation clips show each preset of the animation library
// applied by the editor's own animation code to a generated picture: the preset's range over the
// preview length, eased and placed as the canvas places a clip, drawn frame by frame. The two
// advance clips show a green backdrop wiped away and a ball changing its pace. With a preset
// source and a behaviour folder, it also installs the behaviour presets there: each preset file,
// its preview clip (the preset's motion played by the editor's behaviour code on the same
// picture) and its thumbnail.
// Usage: library_clips <theme folder> [<preset source folder> <behaviour folder>]
#include "document/BehaviorData.h"
#include "document/BehaviorPresetManager.h"
#include "document/LibraryItems.h"
#include "document/TDocument.h"
#include "document/TMedia.h"
#include "engine/MediaSample.h"
#include "engine/MediaWriter.h"
#include "engine_api/FormatIds.h"
#include "platform/win/TextConversion.h"
#include "properties/AnimationProperty.h"
#include "properties/BehaviorProperty.h"
#include "properties/ImageProperty.h"
#include "properties/PropertyController.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QTransform>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// Writes frames frames of 240 x 140 at 30 per second as H.264 in MP4; draw paints frame i.
bool WriteClip(const std::string& path, int frames, const std::function<void(int, QImage&)>& draw) {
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
    for (int i = 0; i < frames; ++i) {
        draw(i, frame);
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

CTimeStamp FrameTime(int i) {
    return CTimeStamp(i / kFramesPerSecond, i % kFramesPerSecond);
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
    return WriteClip(path, kClipFrames, [&](int i, QImage& frame) {
        DrawFrame(picture, *animation.Evaluate(FrameTime(i)), toClip, frame);
    });
}

// A presenter in front of a green backdrop; a wipe keys the green out over the landscape.
void DrawRemoveColorFrame(const QImage& picture, int i, QImage& frame) {
    const double wipe = std::clamp((i - 12) / 40.0, 0.0, 1.0) * kClipWidth;
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(0, 0, picture);
    p.fillRect(QRectF(wipe, 0, kClipWidth - wipe, kClipHeight), QColor(0x20, 0xC0, 0x40));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE8, 0x6A, 0x3C));
    p.drawEllipse(QPointF(kClipWidth / 2.0, 52), 18, 18);
    p.drawRoundedRect(QRectF(kClipWidth / 2.0 - 30, 74, 60, 70), 16, 16);
    p.setPen(QPen(QColor(0xFF, 0xFF, 0xFF), 2));
    p.drawLine(QPointF(wipe, 0), QPointF(wipe, kClipHeight));
}

// A ball crossing the landscape slowly, then fast, then slowly, with its pace in a bar.
void DrawClipSpeedFrame(const QImage& picture, int i, QImage& frame) {
    const double t = static_cast<double>(i) / (kClipFrames - 1);
    const double travel = t - std::sin(2 * 3.14159265 * t) / (2 * 3.14159265);
    const double pace = 1 - std::cos(2 * 3.14159265 * t);
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(0, 0, picture);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF4, 0xF4, 0xF4));
    p.drawEllipse(QPointF(20 + travel * (kClipWidth - 40), kClipHeight * 0.55), 12, 12);
    p.setBrush(QColor(0x00, 0x00, 0x00, 0x80));
    p.drawRoundedRect(QRectF(10, 10, 84, 14), 7, 7);
    p.setBrush(QColor(0xFF, 0xD1, 0x4A));
    p.drawRoundedRect(QRectF(12, 12, 8 + pace / 2 * 72, 10), 5, 5);
}

// The preset's motion played over a clip of the preview's length by the behaviour code.
class BehaviorPreview {
public:
    BehaviorPreview(CTDocument& document, const std::shared_ptr<CBehaviorData>& preset)
        : m_clip(std::make_shared<PreviewPicture>(&document)), m_frames(FramesOf(*preset)) {
        m_clip->SetBegin(CTimeStamp(0, 0));
        m_clip->SetEnd(FrameTime(m_frames));
        m_controller = std::make_unique<CPropertyController>(m_clip.get());
        m_behavior = std::make_unique<CBehaviorProperty>(m_controller.get(), -1);
        m_behavior->SetPhaseData(preset->type, preset);
        m_behavior->UpdatePhaseTimes();
        m_image = MakeSharedImageProperty(m_controller.get());
        m_toClip = static_cast<double>(kClipWidth) / document.GetCanvasSettings().width;
    }
    int Frames() const { return m_frames; }
    // The middle of the preset's phase, where its motion shows best.
    int MiddleFrame(int phase) const {
        const auto data = m_behavior->GetPhase(phase);
        if (!data)
            return m_frames / 2;
        const auto frames = [](const CTimeStamp& t) {
            return t.seconds * kFramesPerSecond + t.frames;
        };
        return std::clamp((frames(data->phaseBegin) + frames(data->phaseEnd)) / 2, 0, m_frames - 1);
    }
    void Draw(const QImage& picture, int i, QImage& frame) const {
        DrawFrame(picture, *m_behavior->EvaluateAt(m_image, FrameTime(i)), m_toClip, frame);
    }

private:
    static int FramesOf(const CBehaviorData& preset) {
        const CTimeStamp& length = preset.previewDuration;
        const int frames = length.seconds * kFramesPerSecond + length.frames;
        return frames > 0 ? frames : 2 * kFramesPerSecond;
    }

    std::shared_ptr<PreviewPicture> m_clip;
    int m_frames;
    std::unique_ptr<CPropertyController> m_controller;
    std::unique_ptr<CBehaviorProperty> m_behavior;
    std::shared_ptr<CImageProperty> m_image;
    double m_toClip = 1;
};

// Copies each preset of the source folder into the behaviour folder with its preview clip and,
// from the middle of its motion, its thumbnail. The folder and its files are readable by
// every user and writable only by their owner.
int InstallBehaviorPresets(const std::string& source, const std::string& target,
                           CTDocument& document, const QImage& picture) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(target, error);
    if (error) {
        std::fprintf(stderr, "library_clips: cannot make %s\n", target.c_str());
        return 1;
    }
    const fs::perms readable = fs::perms::owner_read | fs::perms::owner_write |
                               fs::perms::group_read | fs::perms::others_read;
    fs::permissions(
        target, readable | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
        error);
    int failures = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(source, error)) {
        if (entry.path().extension() != ".json")
            continue;
        const CString targetFolder(Utf8ToWide(target).c_str());
        const std::shared_ptr<CBehaviorData> preset = MakeSharedBehaviorData();
        if (!preset->ReadPreset(ReadJsonFile(CString(Utf8ToWide(entry.path().string()).c_str())),
                                targetFolder)) {
            std::fprintf(stderr, "library_clips: %s is no preset\n", entry.path().c_str());
            ++failures;
            continue;
        }
        const fs::path copy = fs::path(target) / entry.path().filename();
        fs::copy_file(entry.path(), copy, fs::copy_options::overwrite_existing, error);
        const BehaviorPreview preview(document, preset);
        const std::string clip = WideToUtf8(preset->previewVideo.GetString());
        const std::string thumbnail = WideToUtf8(preset->previewThumbnail.GetString());
        QImage still(kClipWidth, kClipHeight, QImage::Format_ARGB32_Premultiplied);
        preview.Draw(picture, preview.MiddleFrame(preset->type), still);
        if (error ||
            !WriteClip(clip, preview.Frames(),
                       [&](int i, QImage& frame) { preview.Draw(picture, i, frame); }) ||
            !still.convertToFormat(QImage::Format_RGB32).save(QString::fromStdString(thumbnail))) {
            std::fprintf(stderr, "library_clips: preset %s not installed\n", entry.path().c_str());
            ++failures;
            continue;
        }
        for (const fs::path& written : {copy, fs::path(clip), fs::path(thumbnail)})
            fs::permissions(written, readable, error);
    }
    return failures;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr,
                     "usage: library_clips <theme folder> [<preset source> <behaviour folder>]\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QString animationFolder = QString::fromLocal8Bit(argv[1]) + "/Animation";
    const QString advanceFolder = QString::fromLocal8Bit(argv[1]) + "/Dark/200/Advance";
    for (const QString& folder : {animationFolder, advanceFolder}) {
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "library_clips: cannot make %s\n",
                         folder.toLocal8Bit().constData());
            return 1;
        }
    }
    CTDocument document;
    const QImage picture = DrawPicture();
    int failures = 0;
    for (const LibraryItemInfo& row : AnimationLibraryItems) {
        const std::string path = animationFolder.toStdString() + "/" + WideToUtf8(row.previewClip);
        if (!WriteAnimationClip(path, row.type, document, picture))
            ++failures;
    }
    const std::string advance = advanceFolder.toStdString() + "/";
    if (!WriteClip(advance + "Advance_RemoveColor.mp4", kClipFrames,
                   [&](int i, QImage& frame) { DrawRemoveColorFrame(picture, i, frame); }))
        ++failures;
    if (!WriteClip(advance + "Advance_ClipSpeed.mp4", kClipFrames,
                   [&](int i, QImage& frame) { DrawClipSpeedFrame(picture, i, frame); }))
        ++failures;
    if (argc == 4)
        failures += InstallBehaviorPresets(argv[2], argv[3], document, picture);
    return failures == 0 ? 0 : 1;
}
