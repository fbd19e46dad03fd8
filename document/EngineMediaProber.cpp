/*
 * Reads a media file's streams, duration, size, rotation and first picture through the video
 * engine, and passes images on to a second prober. Probe and ReadHeader share ReadFacts; for
 * videos the two differ in whether the first frame is fetched and in where the rotation is read.
 * ReadFacts gathers everything in a local result and moves it to the caller's only on success, so
 * a failure there leaves the caller's object as it was. ReadKind opens the file by itself and
 * needs only a path.
 */
#include "document/EngineMediaProber.h"

#include "controls/DpiScale.h"
#include "engine_api/ComPtr.h"
#include "engine_api/Engine.h"
#include "imaging/DIB.h"
#include "imaging/ImageGeometry.h"
#include "platform/win/Log.h"
#include "settings/ImageFileHelpers.h"

#include <algorithm>

namespace {

// The first picture fitted within the media bin's thumbnail box (120 x 70, stepped scale),
// turned by the rotation and fitted again; empty without a picture.
CDIBPtr MakeThumbnail(QorVE::QorVEMediaSample* first, int rotation) {
    // The box travels as one number, width in the low and height in the high 32 bits. The casts
    // through 32-bit unsigned keep sign bits of one half out of the other.
    const SIZE box{CDpiScale::ScaleXByStep(120), CDpiScale::ScaleYByStep(70)};
    const std::uint64_t packed =
        std::uint64_t(std::uint32_t(box.cx)) | (std::uint64_t(std::uint32_t(box.cy)) << 32);
    CDIBPtr thumbnail;
    if (!first || !MediaSampleToDIB(first, thumbnail, packed))
        return {};
    // Whole turns, such as 0 or 360, need no work. A negative angle does get here, since -90 % 360
    // is -90.
    if (rotation % 360 != 0) {
        // An angle that is no multiple of 90 leaves the picture as it was.
        CDIBPtr turned = RotateDIBByRightAngle(thumbnail, rotation, nullptr, nullptr, 0, 1);
        // A quarter turn swaps the sides: at scale 1 a 120 x 68 picture becomes 68 x 120, too high
        // for the 70 pixels of the box, so it is fitted once more. If the turn or the fit fails,
        // the unturned thumbnail is kept.
        SIZE fresh = box;
        CDIBPtr fitted;
        if (turned && FitImageWithin(turned, fitted, fresh))
            thumbnail = std::move(fitted);
    }
    return thumbnail;
}

} // namespace

CEngineMediaProber::CEngineMediaProber(QorVE::IQorVideoEngine* engine,
                                       std::shared_ptr<IMediaProber> stillProber)
    : m_engine(engine), m_stillProber(std::move(stillProber)) {}

bool CEngineMediaProber::Probe(const CMediaInfo& item, CMediaProbeResult& out) {
    if (item.GetKind() == kMediaKindImage)
        return m_stillProber && m_stillProber->Probe(item, out);
    return ReadFacts(item, out, true);
}

bool CEngineMediaProber::ReadHeader(const CMediaInfo& item, CMediaProbeResult& out) {
    if (item.GetKind() == kMediaKindImage)
        return m_stillProber && m_stillProber->ReadHeader(item, out);
    return ReadFacts(item, out, false);
}

int CEngineMediaProber::ReadKind(const CString& path) {
    if (!m_engine)
        return kMediaKindNone;
    const QorVE::ComPtr<QorVE::QorVEMediaInfo> info(m_engine->OpenMediaInfo(path.GetString(), 0),
                                                    QorVE::kAdopt);
    if (!info)
        return kMediaKindNone;
    // The picture stream is asked for first, so a file with both picture and sound counts as
    // video.
    if (info->GetVideoStreamInfo())
        return kMediaKindVideo;
    return info->GetAudioStreamInfo() ? kMediaKindAudio : kMediaKindNone;
}

bool CEngineMediaProber::ReadFacts(const CMediaInfo& item, CMediaProbeResult& out,
                                   bool withPicture) {
    if (!m_engine)
        return false;
    const bool video = item.GetKind() == kMediaKindVideo;
    const LPCWSTR path = item.GetPath().GetString();
    QorVE::ComPtr<QorVE::QorVEMediaInfo> info(
        m_engine->OpenMediaInfo(path, video && !withPicture ? 0 : 1), QorVE::kAdopt);
    if (!info) {
        LogWarning("document", "probe \"%s\": the engine cannot open it",
                   item.GetPath().ToUtf8().c_str());
        return false;
    }
    CMediaProbeResult result;
    if (const QorVE::codecs::QorVEAudioStreamInfo* audio = info->GetAudioStreamInfo()) {
        result.hasAudio = true;
        FillFromStream(*audio, result.sound);
    }
    if (!video) {
        // An item that is not a video lives from its audio stream alone: without one the call
        // fails, with one its duration, bit rate and format become those of the whole item.
        if (!result.hasAudio)
            return false;
        result.duration = result.sound.duration;
        result.bitRate = result.sound.bitRate;
        result.format = result.sound.format;
        out = std::move(result);
        return true;
    }
    const QorVE::codecs::QorVEVideoStreamInfo* stream = info->GetVideoStreamInfo();
    if (!stream)
        return false;
    // A clip lasts as long as the longer of its streams, as players show it.
    result.duration =
        std::max(stream->GetDuration(), result.hasAudio ? result.sound.duration : 0.0);
    result.bitRate = stream->GetBitRate();
    // The engine may give no format name; the text is then empty instead of being built from null.
    const LPCWSTR format = stream->GetFormatName();
    result.format = format ? CString(format) : CString();
    // The size players show: non-square pixels widen (or heighten) the coded picture.
    result.width = stream->GetDisplayWidth();
    result.height = stream->GetDisplayHeight();
    result.frameRate = stream->GetFrameRate();
    if (withPicture) {
        // A video without a first frame fails the full probe, although ReadHeader can still
        // succeed on it because it does not ask for the frame.
        QorVE::QorVEMediaSample* first = stream->GetFirstFrame();
        if (!first)
            return false;
        WCHAR rotate[255] = {};
        if (m_engine->GetFileMetadata(path, L"rotate", rotate, 255))
            result.rotation = LeadingInteger(CString(rotate));
        // A thumbnail that cannot be made is no failure: the other facts are still delivered and
        // the thumbnail stays unset.
        if (CDIBPtr thumbnail = MakeThumbnail(first, result.rotation))
            result.thumbnail = std::move(thumbnail);
    } else {
        result.rotation = stream->GetRotation();
    }
    out = std::move(result);
    return true;
}

// Takes an optional sign, then digits up to the first other character: "270 deg" gives 270, "-90"
// gives -90. Leading spaces are not skipped, so " 90" gives 0.
int LeadingInteger(const CString& text) {
    const wchar_t* p = text.GetString();
    int sign = 1;
    if (*p == L'-' || *p == L'+')
        sign = *p++ == L'-' ? -1 : 1;
    long long value = 0;
    bool any = false;
    for (; *p >= L'0' && *p <= L'9' && value < 1000000000LL; ++p, any = true)
        value = value * 10 + (*p - L'0');
    return any ? int(sign * value) : 0;
}
