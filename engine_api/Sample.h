// Samples the engine delivers: pictures and sound, and the records reads fill in.
#pragma once

#include "engine_api/TimeStamp.h"
#include "engine_api/Unknown.h"
#include "platform/win/Rect.h"
#include "platform/win/WinTypes.h"

#include <vector>

namespace QorVE {

enum QorVESampleKind : int {
    kSampleKindPicture = 1,
    kSampleKindSound = 2,
};

// One decoded picture or one stretch of decoded sound.
//
// Pictures are 32-bit BGRA with bottom-up rows, like a DIB: the first row in memory is the
// bottom row of the image, rows are Pitch() bytes apart and the pitch is positive.
// Sound is 16-bit signed interleaved stereo at the rate asked for when the file was opened.
class QorVEMediaSample : public IQorVEUnknown {
public:
    virtual int Kind() const = 0;
    // A reference the caller may hold past the next read; the caller releases it.
    virtual QorVEMediaSample* Keep() = 0;

    // Pictures (empty values for sound). Pixels() is for reading and writing alike;
    // ReadOnlyPixels() is the same bytes for a caller that only reads them, so that a decoded
    // picture nothing has written may still be encoded from the decoder's own planes.
    virtual BYTE* Pixels() = 0;
    virtual const BYTE* ReadOnlyPixels() { return Pixels(); }
    virtual UINT ByteLength() const = 0;
    virtual INT Pitch() const = 0;
    virtual INT Width() const = 0;
    virtual INT Height() const = 0;
    virtual INT BitsPerPixel() const = 0;
    // Whether every alpha is known to be full (a picture decoded from a format without alpha).
    virtual bool Opaque() const { return false; }

    // Sound (empty values for pictures): the bytes from the read position on.
    virtual const BYTE* Data() const = 0;
    virtual UINT Offset() const = 0;
    // Bytes left from the read position to the end of the range.
    virtual UINT Length() const = 0;
    // Narrows the readable range to length bytes from offset, clamped to the sample.
    virtual void SetRange(UINT offset, UINT length) = 0;
    virtual INT SampleRate() const = 0;
    virtual INT Channels() const = 0;

    // Start of the sample on the time line of the file or graph it came from.
    virtual double TimeSeconds() const = 0;
    virtual VETimeStamp Time() const = 0;

protected:
    ~QorVEMediaSample() = default;
};

// One read of a single file. The sample belongs to the engine and stays valid until the next
// read or Close; Keep() gives the caller a reference of its own.
struct EngineSampleRecord {
    QorVEMediaSample* sample = nullptr;
    VETimeStamp time;
};

// One read of a play graph: one image and one mask entry per engine layer, null where a layer
// has nothing at that time. The samples belong to the engine as in EngineSampleRecord; the
// caller owns only the lists.
struct EngineFrameSetRecord {
    std::vector<QorVEMediaSample*> images;
    std::vector<QorVEMediaSample*> masks;
    VETimeStamp time;
    // The layers below this one were not decoded: the picture of this one hides them.
    INT32 hiddenBelow = 0;
};

// A new zeroed picture of width x height at 32 bits per pixel with a pitch of exactly width x 4
// bytes, for the given engine model. Returns with one reference held by the caller; null for
// a size below 1, a bit depth other than 32 or no memory. Once handed back to the engine (the
// produce composition) the engine owns that reference.
QorVEMediaSample* CreateVideoSample(INT width, INT height, INT bitsPerPixel, INT engineModel);
// As CreateVideoSample, but the pixels are left as they are (whatever an earlier picture left):
// for a caller that writes every one of them, which saves a frame-sized clear.
QorVEMediaSample* CreateVideoSampleToOverwrite(INT width, INT height, INT bitsPerPixel,
                                               INT engineModel);
// A 32-bit picture over a block of the shared pixel pool (rfmem::TakeBlock) of width x height x
// 4 bytes, rows bottom first, which it takes over and gives back when it goes: a composed
// frame handed to the encoder without a copy. Null (the block given back) when it cannot be.
QorVEMediaSample* CreateVideoSampleOverBlock(INT width, INT height, BYTE* block, INT engineModel);
// Tells a composed picture that outside `inside` (rows as in memory, bottom first) its pixels
// are exactly those of `decoded`, a picture of the same size that nothing has written since it
// was decoded: the encoder may take the decoder's own planes there and convert only the rest.
// False (nothing told) where either picture cannot say so.
bool ShowsDecodedPictureOutside(QorVEMediaSample* composed, QorVEMediaSample* decoded, RECT inside);

} // namespace QorVE
