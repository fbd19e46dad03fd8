// library_clips: writes the preview clips of the libraries into the program's theme folder
// through the engine's encoder. The animation clips show each preset of the animation library
// applied by the editor's own animation code to a generated picture: the preset's range over the
// preview length, eased and placed as the canvas places a clip, drawn frame by frame.
// The transition clips show each transition type of the editor's own transition classes between
// that picture and a second one, as the layer graph composes them. The two advance clips show a
// green backdrop wiped away and a ball changing its pace.
// With an overlay folder it also installs the editor's own overlays there: their descriptors,
// element, mask and preview clips and thumbnails, drawn frame by frame. With a preset source and
// a behaviour folder, it also installs the behaviour presets there: each preset file, its preview
// clip (the preset's motion played by the editor's behaviour code on the same picture) and its
// thumbnail. Other users may read what is installed, not write it.
// Usage: library_clips <theme folder> [<overlay folder> [<preset source folder> <behaviour
// folder>]]
#include "document/BehaviorData.h"
#include "document/BehaviorPresetManager.h"
#include "document/LibraryItems.h"
#include "document/TDocument.h"
#include "document/TMedia.h"
#include "effects/D2DTransition.h"
#include "effects/Direct2DManager.h"
#include "effects/LayerEffectGraph.h"
#include "engine/MediaSample.h"
#include "engine/MediaWriter.h"
#include "engine_api/FormatIds.h"
#include "imaging/DIBFactory.h"
#include "platform/d2d/BitmapRows.h"
#include "platform/win/TextConversion.h"
#include "properties/AnimationProperty.h"
#include "properties/BehaviorProperty.h"
#include "properties/ImageProperty.h"
#include "properties/PropertyController.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTransform>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Twice the grid's thumbnail at 100 %, so that every screen scale plays a shrunk picture.
constexpr int kClipWidth = 240;
constexpr int kClipHeight = 140;
// The rate of each clip written here and also the base of the time stamps: FrameTime, FramesOf and
// MiddleFrame convert seconds to frames with it.
constexpr int kFramesPerSecond = 30;
// The animation and transition items' preview length: 2 s 12 frames.
constexpr int kClipFrames = 2 * kFramesPerSecond + 12;

// A clip of the size of the canvas, as a video clip filling the project.
class PreviewPicture final : public CTMedia {
public:
    // The clip holds no pixels. It gives the property code a type, a size and a time range to work
    // with, while DrawFrame paints the actual picture, which is passed along separately.
    explicit PreviewPicture(CTDocument* document) : CTMedia(nullptr, document, nullptr) {
        m_type = kElementImage;
    }
    std::uint64_t GetDisplayWorkingSize() const override {
        // Packs the width into the low 32 bits and the height into the high 32, so 1920 by 1080
        // becomes 1080 * 2^32 + 1920. The casts through uint32_t keep a sign bit of the width from
        // spreading into the height.
        const auto& canvas = m_document->GetCanvasSettings();
        return std::uint64_t(std::uint32_t(canvas.width)) |
               (std::uint64_t(std::uint32_t(canvas.height)) << 32);
    }
    int CanAddAnimation() const override { return 1; }
};

// A small landscape: sky, sun, two hills and a frame, so that scale, tilt and fade show.
QImage DrawPicture() {
    // This format has to stay: ToSample copies its bytes unchanged into the engine's sample, and
    // TransitionPainter uploads them as premultiplied BGRA. A new QImage holds undefined pixels,
    // which is why the sky is filled over the whole picture first.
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
    // The pen is 4 wide and centred on its path, so an inset of 2 keeps the whole white border
    // inside the picture.
    p.drawRect(QRectF(2, 2, kClipWidth - 4, kClipHeight - 4));
    return image;
}

// Takes a point of the picture's plane, z = 0, as a row vector through the matrix and divides by w
// for the perspective. The third row is left out because z is 0, the third column because the
// depth is not needed. With _14 = 0.001 and the identity elsewhere, the point (240, 0) gets w =
// 1.24 and lands at x = 193.5. Where w is 0 the undivided point is returned, to avoid the
// division.
QPointF Project(const D2D1_MATRIX_4X4_F& m, double x, double y) {
    const double w = x * m._14 + y * m._24 + m._44;
    const double px = x * m._11 + y * m._21 + m._41;
    const double py = x * m._12 + y * m._22 + m._42;
    return w != 0 ? QPointF(px / w, py / w) : QPointF(px, py);
}

// One frame: the picture placed by the image property at that time over the canvas colour.
void DrawFrame(const QImage& picture, const CImageProperty& image, double toClip, QImage& frame) {
    // A copy takes the scaled offsets, so the caller's property keeps its own. The offsets are
    // measured on the canvas and toClip is the clip's width over the canvas width: on a canvas
    // 1920 wide it is 240 / 1920 = 0.125, and an offset of -300 becomes -37.5 pixels.
    CImageProperty placed;
    placed.CopyFrom(&image);
    placed.m_transform.xoffset = static_cast<float>(image.m_transform.xoffset * toClip);
    placed.m_transform.yoffset = static_cast<float>(image.m_transform.yoffset * toClip);
    const D2D1_MATRIX_4X4_F m =
        placed.BuildTransformMatrix(kClipWidth, kClipHeight, kClipWidth, kClipHeight);
    QPolygonF from, to;
    // quadToQuad pairs the corners by position, so both polygons have to list them in the same
    // order, here clockwise from the top left.
    from << QPointF(0, 0) << QPointF(kClipWidth, 0) << QPointF(kClipWidth, kClipHeight)
         << QPointF(0, kClipHeight);
    for (const QPointF& corner : from)
        to << Project(m, corner.x(), corner.y());
    QTransform transform;
    // Filled before the early return below, because the frame still holds the picture drawn before
    // it. When the corners collapse, as with a scale of 0, no transform exists and the frame shows
    // the bare background.
    frame.fill(QColor(0x10, 0x14, 0x18));
    if (!QTransform::quadToQuad(from, to, transform))
        return;
    QPainter p(&frame);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    // Opacity is kept in percent and QPainter wants 0 to 1. The clamp holds a value past the ends,
    // so 104 is drawn as 1.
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
    // Row 0 goes to the sample's last row: in a picture of 140 rows, y = 0 is written at row 139.
    // Rows are copied one by one because the pitch, and not width * 4, gives the step between rows
    // in the sample.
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
    // Other kinds keep the start that CAnimationProperty has given them.
    default:
        break;
    }
}

// Writes frames pictures of that size that draw(i, frame) paints as an H.264 clip at path.
bool WriteClip(const std::string& path, int width, int height, int frames,
               const std::function<bool(int, QImage&)>& draw) {
    // Opens the writer, then draws, converts and writes one frame at a time, and closes with
    // Finish. The first failure is printed with the path and ends the clip with false, which the
    // callers count. Finish is checked like the other steps, since an MP4 file is not complete
    // before its closing step.
    QorVE::impl::MediaWriter writer;
    QorVE::impl::VideoOutput video;
    video.codecId = QorVE::kCodecH264;
    video.width = width;
    video.height = height;
    video.frameRate = kFramesPerSecond;
    std::string reason;
    if (!writer.Open(path, QorVE::kContainerMp4, &video, nullptr, 2, &reason)) {
        std::fprintf(stderr, "library_clips: %s: %s\n", path.c_str(), reason.c_str());
        return false;
    }
    // One picture serves for the whole clip. Its pixels are undefined at first and later hold the
    // preceding frame, so a draw function has to cover the full area each time.
    QImage frame(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < frames; ++i) {
        if (!draw(i, frame)) {
            std::fprintf(stderr, "library_clips: %s: frame %d was not drawn\n", path.c_str(), i);
            return false;
        }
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

// Splits a frame number into whole seconds and the frames left over: frame 71, the last of a
// 72-frame preview, becomes 2 s 11 frames.
CTimeStamp FrameTime(int i) {
    return CTimeStamp(i / kFramesPerSecond, i % kFramesPerSecond);
}

bool WriteAnimationClip(const std::string& path, int kind, CTDocument& document,
                        const QImage& picture) {
    auto clip = std::make_shared<PreviewPicture>(&document);
    clip->SetBegin(CTimeStamp(0, 0));
    // Written out by hand here and in SetRange below, so both have to follow kClipFrames: 2 * 30 +
    // 12 = 72. With another length the animation would end before or after the clip does.
    clip->SetEnd(CTimeStamp(2, 12));
    // The controller gets a plain pointer to the clip, and the animation one to the controller.
    // Locals are destroyed in reverse order, so each of them outlives the object that was handed
    // its pointer.
    CPropertyController controller(clip.get());
    CAnimationProperty animation(&controller, kind);
    animation.SetRange(CTimeStamp(0, 0), CTimeStamp(2, 12));
    // The range and the demonstration start are put in before ApplyPreset, and the frames are
    // evaluated only after it. A start changed later would come after the preset had been applied.
    SetDemonstrationStart(kind, *animation.GetStartImageProperty());
    animation.ApplyPreset();
    const double toClip = static_cast<double>(kClipWidth) / document.GetCanvasSettings().width;

    return WriteClip(path, kClipWidth, kClipHeight, kClipFrames, [&](int i, QImage& frame) {
        DrawFrame(picture, *animation.Evaluate(FrameTime(i)), toClip, frame);
        return true;
    });
}

// The picture a transition leads to: dusk over the sea, so that both sides tell apart.
QImage DrawSecondPicture() {
    QImage image(kClipWidth, kClipHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kClipHeight);
    sky.setColorAt(0, QColor(0x2B, 0x1A, 0x4F));
    sky.setColorAt(0.6, QColor(0xE0, 0x6A, 0x3B));
    sky.setColorAt(1, QColor(0x1B, 0x3A, 0x6B));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xE0, 0x8A));
    p.drawEllipse(QPointF(kClipWidth * 0.3, kClipHeight * 0.58), 22, 22);
    p.setBrush(QColor(0x12, 0x2A, 0x50));
    p.drawRect(QRectF(0, kClipHeight * 0.64, kClipWidth, kClipHeight));
    p.setPen(QPen(QColor(0xFF, 0xC8, 0x6A, 160), 2));
    // Four glints on the water below the sun, shorter from line to line: the first runs from x =
    // 40 to 100 at y = 96, the last from 70 to 82 at y = 120.
    for (int y = 0; y < 4; ++y)
        p.drawLine(QLineF(40 + 10 * y, 96 + 8 * y, 100 - 6 * y, 96 + 8 * y));
    return image;
}

// One Direct2D context for every transition frame.
class TransitionPainter {
public:
    // Sets up the imaging factory, then the Direct2D manager, then the context. Where the manager
    // or the context cannot be had, m_wrapper stays null, and the caller has to ask Ready before
    // the first Draw, which uses the context without asking again.
    TransitionPainter() {
        CreateDIBFactory();
        CDirect2DManager::CreateInstance();
        if (D2DManagerRef manager = CDirect2DManager::GetInstance()) {
            ComPtr<ID3D11Device1> d3d;
            ComPtr<IDXGIDevice> dxgi;
            m_wrapper = manager->CreateDirect2DDeviceContext(d3d, dxgi, false, false);
        }
    }
    ~TransitionPainter() {
        // Released by hand because members are destroyed only after the destructor's body, and by
        // then the manager that made this context would already be gone. The rest goes in the
        // reverse order of the constructor.
        m_wrapper.reset();
        CDirect2DManager::ReleaseInstance();
        DestroyDIBFactory();
    }
    bool Ready() const { return m_wrapper != nullptr; }

    // The outgoing picture through the type's chain and transform over the incoming one at
    // that progress, cut to the area the transform keeps.
    bool Draw(int type, float progress, const QImage& from, const QImage& to, QImage& frame) {
        // Made anew for each frame, so the progress given here decides the picture and no state
        // comes over from the frame before. An unknown type yields no object and fails the clip.
        const std::shared_ptr<CD2DTransition> transition = CreateD2DTransitionOfType(type);
        if (!transition)
            return false;
        transition->SetProgress(progress);
        transition->SetExtent(type == 18 || type == 19 ? kClipHeight : kClipWidth);
        transition->SetDirection(1);
        LayerCompositeParams request;
        request.context = m_wrapper;
        request.background = Upload(to);
        request.layerImage = Upload(from);
        request.destinationRect = {0, 0, kClipWidth, kClipHeight};
        request.chains = std::make_shared<CAdjustmentLayerEffectChainList>();
        // A transition without an effect leaves the list empty, and its transform alone then
        // shapes the frame.
        if (const auto chain = transition->CreateEffect(m_wrapper))
            request.chains->push_back(chain);
        if (!request.background || !request.layerImage)
            return false;
        // Direct2D gathers drawing commands until EndDraw, so the result is read back only after
        // it.
        m_wrapper->BeginDraw();
        const ComPtr<ID2D1Bitmap1> result = BuildLayerEffectGraph(request);
        m_wrapper->EndDraw();
        if (!result)
            return false;
        // Starts from the whole incoming picture, which stays visible wherever the kept area below
        // does not reach.
        frame = to.copy();
        QImage composed(kClipWidth, kClipHeight, QImage::Format_ARGB32_Premultiplied);
        if (FAILED(ReadD2DBitmapRows(result.Get(), composed.bits(),
                                     static_cast<UINT32>(composed.bytesPerLine()),
                                     D2DRowOrder::Storage)))
            return false;
        // The picture's rectangle, scaled and moved by the transform and then cut at the borders.
        // Only scale and translation are read, not rotation or skew. With a scale of 1 and _31 =
        // 60, the area runs from x = 60 to min(240, 300) = 240.
        const D2D1_MATRIX_3X2_F m = transition->GetTransform();
        const QRectF kept(QPointF(std::max(0.f, m._31), std::max(0.f, m._32)),
                          QPointF(std::min(float(kClipWidth), m._11 * kClipWidth + m._31),
                                  std::min(float(kClipHeight), m._22 * kClipHeight + m._32)));
        QPainter p(&frame);
        p.setClipRect(kept);
        // The composed picture already contains the incoming one as its background. Source mode
        // replaces the pixels, whereas drawing over them would blend the incoming picture in a
        // second time wherever alpha is below full.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, composed);
        return true;
    }

private:
    // Hands the rows over unconverted, because a premultiplied ARGB32 QImage lies in memory as B,
    // G, R, A on a little-endian machine. If no bitmap is made, the pointer returned is null and
    // Draw reports the frame as failed.
    ComPtr<ID2D1Bitmap1> Upload(const QImage& image) {
        ComPtr<ID2D1Bitmap1> bitmap;
        const auto props = D2D1::BitmapProperties1(
            D2D1_BITMAP_OPTIONS_TARGET,
            D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
        m_wrapper->GetDeviceContext()->CreateBitmap(
            {static_cast<UINT32>(image.width()), static_cast<UINT32>(image.height())},
            image.constBits(), static_cast<UINT32>(image.bytesPerLine()), &props, &bitmap);
        return bitmap;
    }

    std::shared_ptr<CDirect2DContextWrapper> m_wrapper;
};

bool WriteTransitionClip(const std::string& path, int type, TransitionPainter& painter,
                         const QImage& from, const QImage& to) {
    // Divides by one less than the frame count, so that the clip shows both ends of the
    // transition: frame 0 has progress 0 and frame 71 has 71 / 71 = 1.
    return WriteClip(path, kClipWidth, kClipHeight, kClipFrames, [&](int i, QImage& frame) {
        return painter.Draw(type, static_cast<float>(i) / (kClipFrames - 1), from, to, frame);
    });
}

// --- overlays ---------------------------------------------------------------------------------

// The element clips: a canvas-like size at 30 frames per second, 3 s long.
constexpr int kElementWidth = 640;
constexpr int kElementHeight = 360;
constexpr int kElementFrames = 3 * kFramesPerSecond;

// One row of the overlay table. InstallOverlays builds the file names from stem and Descriptor
// writes the same names into the JSON, so a change of the suffixes has to be made in both. The
// mask flag decides in both places whether there is a mask clip.
struct OverlayDesign {
    int id;
    int category; // the library's category ids
    const char* key;
    const char* caption;
    const char* stem; // the files' common name
    bool mask;
    // One frame at t in [0, 1] over the whole picture; mask: the grey mask of that frame.
    void (*draw)(QPainter& p, QSizeF size, double t, bool mask);
};

void DrawLightLeak(QPainter& p, QSizeF size, double t, bool) {
    p.fillRect(QRectF(QPointF(), size), Qt::black);
    // The glow drifts from 20 % to 80 % of the width, while its height swings through about one
    // full sine wave, 6.3 being close to 2 pi.
    const QPointF centre(size.width() * (0.2 + 0.6 * t),
                         size.height() * (0.3 + 0.2 * std::sin(t * 6.3)));
    QRadialGradient glow(centre, size.width() * 0.55);
    glow.setColorAt(0, QColor(0xFF, 0xB0, 0x50));
    glow.setColorAt(0.5, QColor(0xD0, 0x40, 0x30, 160));
    glow.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRectF(QPointF(), size), glow);
}

void DrawFilmGrain(QPainter& p, QSizeF size, double t, bool mask) {
    p.fillRect(QRectF(QPointF(), size), mask ? Qt::black : QColor(0x40, 0x34, 0x28));
    // The seed comes from t alone, so the element and its mask get the same specks and the same
    // scratch at the same frame. Both passes therefore have to draw the same random numbers in the
    // same order. At t = 0.5 the seed is 507, and in a clip of 90 frames it moves on by about 11 a
    // frame, which makes the grain flicker.
    QRandomGenerator noise(static_cast<quint32>(t * 1000) + 7);
    const QColor speck = mask ? Qt::white : QColor(0xF0, 0xE6, 0xD0);
    for (int i = 0; i < 160; ++i)
        p.fillRect(QRectF(noise.bounded(size.width()), noise.bounded(size.height()), 2, 2), speck);
    p.setPen(QPen(speck, 1.5));
    const double x = size.width() * (0.15 + 0.7 * noise.generateDouble());
    p.drawLine(QLineF(x, 0, x + 6, size.height()));
}

void DrawSnowfall(QPainter& p, QSizeF size, double t, bool) {
    p.fillRect(QRectF(QPointF(), size), QColor(0x0E, 0x1E, 0x3A));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // A fixed seed, unlike the grain's: each flake gets the same start, speed and radius in every
    // frame, and only t moves it. A random draw that depended on t would make the flakes jump.
    QRandomGenerator flakes(11);
    for (int i = 0; i < 70; ++i) {
        const double x = flakes.bounded(size.width());
        const double speed = 0.4 + flakes.generateDouble();
        // The remainder brings a flake that has left at the bottom back in at the top. In a
        // picture 360 high, a flake starting at 300 with speed 1 is at 300 + 180 = 480 when t =
        // 0.5, which wraps to 120.
        const double y =
            std::fmod(flakes.bounded(size.height()) + t * speed * size.height(), size.height());
        const double r = 1 + 2.5 * flakes.generateDouble();
        p.drawEllipse(QPointF(x + 8 * std::sin(t * 6.3 + i), y), r, r);
    }
}

void DrawCountDown(QPainter& p, QSizeF size, double t, bool mask) {
    p.fillRect(QRectF(QPointF(), size), mask ? Qt::black : QColor(0x20, 0x20, 0x20));
    const QColor ink = mask ? Qt::white : QColor(0xF5, 0xF5, 0xF0);
    const double side = std::min(size.width(), size.height()) * 0.8;
    const QRectF dial(QPointF((size.width() - side) / 2, (size.height() - side) / 2),
                      QSizeF(side, side));
    p.setPen(QPen(ink, side / 40));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(dial);
    // Runs from 0 up to 1 three times in the clip, once for each digit. Qt counts pie angles in
    // sixteenths of a degree, counterclockwise from three o'clock, so 90 * 16 starts at the top
    // and the negative span turns clockwise. At t = 0.5 the part is 0.5, the span -2880, half the
    // dial, and the digit 2.
    const double part = std::fmod(t * 3, 1.0);
    p.setBrush(mask ? QColor(0x80, 0x80, 0x80) : QColor(0xB0, 0x30, 0x28));
    p.drawPie(dial, 90 * 16, -static_cast<int>(part * 360 * 16));
    QFont font;
    font.setPixelSize(static_cast<int>(side * 0.5));
    font.setBold(true);
    p.setFont(font);
    p.setPen(ink);
    // At the last frame t is 1 and t * 3 reaches 3, which would show a 0; the limit of 2 keeps the
    // digit at 1.
    p.drawText(dial, Qt::AlignCenter, QString::number(3 - std::min(2, static_cast<int>(t * 3))));
}

// The mask column may be true only for a design whose function reads its mask argument. The light
// leak and the snowfall leave that argument unnamed and would paint their coloured picture as the
// mask.
constexpr OverlayDesign kOverlays[] = {
    {1, 1, "IDS_OVERLAY_WARM_LEAK", "Warm Leak", "Overlay_WarmLeak", false, &DrawLightLeak},
    {2, 2, "IDS_OVERLAY_FILM_GRAIN", "Film Grain", "Overlay_FilmGrain", true, &DrawFilmGrain},
    {3, 6, "IDS_OVERLAY_SNOWFALL", "Snowfall", "Overlay_Snowfall", false, &DrawSnowfall},
    {4, 13, "IDS_OVERLAY_COUNT_DOWN", "Count Down", "Overlay_CountDown", true, &DrawCountDown},
};

bool WriteOverlayClip(const std::string& path, int width, int height, int frames,
                      const OverlayDesign& design, bool mask) {
    // Whatever the number of frames, t runs from 0 to 1. The 72-frame preview thus shows the same
    // motion as the 90-frame element, only quicker.
    return WriteClip(path, width, height, frames, [&](int i, QImage& frame) {
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        design.draw(p, QSizeF(width, height), static_cast<double>(i) / (frames - 1), mask);
        return true;
    });
}

std::string Descriptor(const OverlayDesign& d) {
    const std::string stem = d.stem;
    // The JSON is joined as plain text without escaping, so the key, caption and stem in the table
    // must not contain quotes or backslashes. Both durations are counted in frames, 72 for the
    // preview and 90 for the element.
    std::string text = "{\n  \"id\": " + std::to_string(d.id) +
                       ",\n  \"blend_mode\": 0,\n  \"category\": " + std::to_string(d.category) +
                       ",\n  \"caption_key\": \"" + d.key + "\",\n  \"default_caption\": \"" +
                       d.caption + "\",\n  \"preview_video\": \"" + stem +
                       "_Preview.mp4\",\n  \"preview_thumbnail\": \"" + stem +
                       ".png\",\n  \"preview_video_duration\": " + std::to_string(kClipFrames) +
                       ",\n  \"element_video\": \"" + stem +
                       ".mp4\",\n  \"element_video_duration\": " + std::to_string(kElementFrames);
    if (d.mask)
        text += ",\n  \"mask_video\": \"" + stem + "_Mask.mp4\"";
    return text + "\n}\n";
}

// Owner read-write, everyone else read-only.
void ReadOnlyForOthers(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The form with an error code does not throw when a file is missing. That can happen, since
    // InstallOverlays also passes the files of an overlay that failed.
    fs::permissions(path,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::others_read,
                    fs::perm_options::replace, error);
}

int InstallOverlays(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    // A folder that already exists is no error. One that cannot be made counts as a single failure
    // in the total returned.
    fs::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "library_clips: cannot make %s: %s\n", folder.c_str(),
                     error.message().c_str());
        return 1;
    }
    int failures = 0;
    for (const OverlayDesign& d : kOverlays) {
        const std::string stem = folder + "/" + d.stem;
        // The steps below pick these files by index, so their order is fixed and the mask clip can
        // only be added at the end.
        std::vector<std::string> files = {stem + ".mp4", stem + "_Preview.mp4", stem + ".png",
                                          stem + ".json"};
        // The chain stops at the first clip that fails; the mask clip and the saving of the
        // thumbnail are skipped then too.
        bool written =
            WriteOverlayClip(files[0], kElementWidth, kElementHeight, kElementFrames, d, false) &&
            WriteOverlayClip(files[1], kClipWidth, kClipHeight, kClipFrames, d, false);
        if (d.mask) {
            files.push_back(stem + "_Mask.mp4");
            written = written && WriteOverlayClip(files.back(), kElementWidth, kElementHeight,
                                                  kElementFrames, d, true);
        }
        QImage thumbnail(kClipWidth, kClipHeight, QImage::Format_ARGB32_Premultiplied);
        {
            // The painter lives in a block of its own, so that it has finished with the picture
            // before it is saved.
            QPainter p(&thumbnail);
            p.setRenderHint(QPainter::Antialiasing);
            // The moment chosen has to suit each design: in the count down, t = 0.4 shows the
            // digit 2 with a fifth of the dial filled.
            d.draw(p, QSizeF(kClipWidth, kClipHeight), 0.4, false);
        }
        written = written && thumbnail.save(QString::fromStdString(files[2]), "PNG");
        std::ofstream(files[3], std::ios::binary) << Descriptor(d);
        if (!written) {
            std::fprintf(stderr, "library_clips: overlay %s was not written\n", d.stem);
            ++failures;
        }
        for (const std::string& file : files)
            ReadOnlyForOthers(file);
    }
    // A folder needs the execute bits as well, or other users could not open the files inside it.
    fs::permissions(folder,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace, error);
    return failures;
}

// A presenter in front of a green backdrop; a wipe keys the green out over the landscape.
void DrawRemoveColorFrame(const QImage& picture, int i, QImage& frame) {
    // The wipe waits at the left edge up to frame 12, crosses in 40 frames and rests at the right
    // edge from frame 52 on. At frame 32 it is (32 - 12) / 40 = 0.5 of the way, at x = 120.
    const double wipe = std::clamp((i - 12) / 40.0, 0.0, 1.0) * kClipWidth;
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(0, 0, picture);
    // Green is left only to the right of the wipe. The presenter is painted after it and so stays
    // whole while the line passes.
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
    // The travel is the integral of the pace below, so the bar shows the ball's true speed. The
    // ball rests at both ends and moves at twice its mean speed in the middle. At t = 0.25 it has
    // covered 0.25 - 0.159 = 0.091 of the way, at t = 0.5 exactly half.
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
    // The pace lies between 0 and 2, so the bar is 8 to 80 pixels wide. At its longest it ends at
    // x = 92, 2 pixels inside the dark trough.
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
        // The phase is stored under the preset's own type, the number MiddleFrame later has to be
        // asked for. The clip's range and the preset are both in place before the phase times are
        // updated.
        m_behavior->SetPhaseData(preset->type, preset);
        m_behavior->UpdatePhaseTimes();
        m_image = MakeSharedImageProperty(m_controller.get());
        m_toClip = static_cast<double>(kClipWidth) / document.GetCanvasSettings().width;
    }
    int Frames() const { return m_frames; }
    // The middle of the preset's phase, where its motion shows best.
    int MiddleFrame(int phase) const {
        const auto data = m_behavior->GetPhase(phase);
        // Without data for that phase, the middle of the clip has to do.
        if (!data)
            return m_frames / 2;
        const auto frames = [](const CTimeStamp& t) {
            return t.seconds * kFramesPerSecond + t.frames;
        };
        // A phase from 1 s to 2 s gives (30 + 60) / 2 = 45. The clamp keeps the result on a frame
        // of the clip if the phase reaches beyond it, and its upper limit cannot fall below 0,
        // because FramesOf returns at least 1.
        return std::clamp((frames(data->phaseBegin) + frames(data->phaseEnd)) / 2, 0, m_frames - 1);
    }
    void Draw(const QImage& picture, int i, QImage& frame) const {
        DrawFrame(picture, *m_behavior->EvaluateAt(m_image, FrameTime(i)), m_toClip, frame);
    }

private:
    static int FramesOf(const CBehaviorData& preset) {
        const CTimeStamp& length = preset.previewDuration;
        const int frames = length.seconds * kFramesPerSecond + length.frames;
        // A preset whose length is zero or negative is shown for 2 s, which is 60 frames.
        return frames > 0 ? frames : 2 * kFramesPerSecond;
    }

    // The order of the members counts. The controller is handed a plain pointer to the clip, and
    // the behaviour and the image property one to the controller, so they are destroyed before
    // what they were given.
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
        // Other files in the source folder are passed over and do not count as failures.
        if (entry.path().extension() != ".json")
            continue;
        const CString targetFolder(Utf8ToWide(target).c_str());
        const std::shared_ptr<CBehaviorData> preset = MakeSharedBehaviorData();
        // Read from the source but resolved against the target folder, because the preview and
        // thumbnail paths taken from the preset below are where the new files get written.
        if (!preset->ReadPreset(ReadJsonFile(CString(Utf8ToWide(entry.path().string()).c_str())),
                                targetFolder)) {
            std::fprintf(stderr, "library_clips: %s is no preset\n", entry.path().c_str());
            ++failures;
            continue;
        }
        const fs::path copy = fs::path(target) / entry.path().filename();
        // Overwrites an older copy, so the program can be run again on the same folder. The error
        // is looked at below, before the clip is written.
        fs::copy_file(entry.path(), copy, fs::copy_options::overwrite_existing, error);
        const BehaviorPreview preview(document, preset);
        const std::string clip = WideToUtf8(preset->previewVideo.GetString());
        const std::string thumbnail = WideToUtf8(preset->previewThumbnail.GetString());
        QImage still(kClipWidth, kClipHeight, QImage::Format_ARGB32_Premultiplied);
        preview.Draw(picture, preview.MiddleFrame(preset->type), still);
        // The copy, the clip and the still are checked in that order, and the first failure skips
        // the rest. The still loses nothing by dropping its alpha channel, since DrawFrame fills
        // an opaque background first.
        if (error ||
            !WriteClip(clip, kClipWidth, kClipHeight, preview.Frames(),
                       [&](int i, QImage& frame) {
                           preview.Draw(picture, i, frame);
                           return true;
                       }) ||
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
    // Three arguments are refused, because a preset source is of no use without the behaviour
    // folder to install into.
    if (argc != 2 && argc != 3 && argc != 5) {
        std::fprintf(stderr,
                     "usage: library_clips <theme folder> [<overlay folder> [<preset source> "
                     "<behaviour folder>]]\n");
        return 2;
    }
    // Has to exist before the count down is drawn, as Qt needs the application object for fonts.
    QGuiApplication app(argc, argv);
    const QString theme = QString::fromLocal8Bit(argv[1]);
    for (const char* sub : {"/Animation", "/Transition", "/Dark/200/Advance"})
        if (!QDir().mkpath(theme + sub)) {
            std::fprintf(stderr, "library_clips: cannot make %s%s\n",
                         theme.toLocal8Bit().constData(), sub);
            return 1;
        }
    CTDocument document;
    const QImage picture = DrawPicture();
    // A failed clip is counted and the work goes on with the next one; a total above 0 turns into
    // exit status 1 at the end.
    int failures = 0;
    for (const LibraryItemInfo& row : AnimationLibraryItems) {
        const std::string path = theme.toStdString() + "/Animation/" + WideToUtf8(row.previewClip);
        if (!WriteAnimationClip(path, row.type, document, picture))
            ++failures;
    }
    TransitionPainter painter;
    // Without a context the program ends here, with the animation clips written but no
    // transitions, advance clips, overlays or presets.
    if (!painter.Ready()) {
        std::fprintf(stderr, "library_clips: no drawing context for the transitions\n");
        return 1;
    }
    const QImage second = DrawSecondPicture();
    for (const TransitionItemInfo& row : TransitionLibraryItems) {
        const std::string path = theme.toStdString() + "/Transition/" + WideToUtf8(row.previewClip);
        if (!WriteTransitionClip(path, row.type, painter, picture, second))
            ++failures;
    }
    const std::string advance = theme.toStdString() + "/Dark/200/Advance/";
    const auto drawAdvance = [&](void (*draw)(const QImage&, int, QImage&)) {
        // The function pointer is captured by value because it is a parameter of the outer lambda
        // and is gone when the inner one runs. The picture belongs to main and outlives both, so a
        // reference is enough.
        return [&picture, draw](int i, QImage& frame) {
            draw(picture, i, frame);
            return true;
        };
    };
    if (!WriteClip(advance + "Advance_RemoveColor.mp4", kClipWidth, kClipHeight, kClipFrames,
                   drawAdvance(&DrawRemoveColorFrame)))
        ++failures;
    if (!WriteClip(advance + "Advance_ClipSpeed.mp4", kClipWidth, kClipHeight, kClipFrames,
                   drawAdvance(&DrawClipSpeedFrame)))
        ++failures;
    if (argc > 2)
        failures += InstallOverlays(argv[2]);
    if (argc == 5)
        failures += InstallBehaviorPresets(argv[3], argv[4], document, picture);
    return failures == 0 ? 0 : 1;
}
