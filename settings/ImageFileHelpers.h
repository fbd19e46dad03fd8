// Picture files and decoded engine pictures into image buffers: which files count as still
// pictures, loading them through the still-image source, fitting pictures into boxes.
#pragma once

#include "develop/Image.h"
#include "imaging/DIBPtr.h"
#include "platform/win/Log.h"
#include "platform/win/Rect.h"
#include "platform/win/String.h"

#include <cstdint>
#include <exception>
#include <memory>

class CPlugInInfoCopy;
namespace QorVE {
class QorVEMediaSample;
}
namespace rf::canvas {
class CRFTextPosWnd;
}

// Four-character code of the format whose pages arrive band by band.
inline constexpr std::uint32_t kTiffFormatCode = 'T' | ('I' << 8) | ('F' << 16) | ('F' << 24);
// Format-entry flags of formats that are not to be treated as still pictures.
inline constexpr std::uint32_t kNotStillFormatFlags = 0x04 | 0x08;

// True when the decoder's entry for the code carries one of kNotStillFormatFlags.
bool IsNotStillFormatEntry(const CPlugInInfoCopy& info, std::uint32_t formatCode);

// True when the path names a regular file that opens for reading. Nothing else is opened, and
// the open never waits: a FIFO or a device named by a project or a setting is refused unread.
bool OpensAsRegularFile(const wchar_t* path);

bool IsSupportedStillImage(const wchar_t* path);
// out is assigned only on success.
bool LoadStillImageFile(const wchar_t* path, CDIBPtr& out);
bool LoadImageFileToDib(const std::shared_ptr<Image>& source, CDIBPtr& out);

// Decodes the source's current page: band by band for TIFF, else in one call. A decode that
// raises sets error to 1 and gives false, so that no half-decoded page is taken for a picture.
template <class Source>
bool DecodeFirstPage(Source& source, const DecodeRequest& request, int& error) {
    try {
        if (source.GetFormatCode() == kTiffFormatCode) {
            source.BeginDecode(request);
            const int rows = source.GetHeight(-1);
            for (int step = 0; step < (rows + 99) / 100; ++step)
                source.DecodeRows(100, nullptr, nullptr);
            source.FinishDecode(1);
            return true;
        }
        return source.DecodePage(request);
    } catch (const std::exception& e) {
        LogError("document", "decode first page: %s", e.what());
    } catch (...) {
        LogError("document", "decode first page: unknown exception");
    }
    error = 1;
    return false;
}

// The source unchanged when it lies strictly inside the box, else scaled to fit it keeping
// its aspect; box receives the new size. The source handle is released in every case.
bool FitImageWithin(CDIBPtr source, CDIBPtr& out, SIZE& box);
// An engine picture (a thumbnail) copied and, when larger than the box, shrunk to fit it.
// box: width in the low 32 bits, height in the high 32 bits.
bool CopyPictureToDibFitted(QorVE::QorVEMediaSample* picture, CDIBPtr& out, std::uint64_t box);
// The media items' name for the same copy: an engine frame sample into the target, fitted in box.
inline bool MediaSampleToDIB(QorVE::QorVEMediaSample* sample, CDIBPtr& target, std::uint64_t box) {
    return CopyPictureToDibFitted(sample, target, box);
}
// A decoded engine frame (kind 1) copied into a new buffer of its size and depth.
bool CopyImageToDib(QorVE::QorVEMediaSample* frame, CDIBPtr& out);
// A decoded engine frame as a buffer over its own pixels, which keeps the frame alive, when
// its rows lie at the buffer's stride; else a copy as CopyImageToDib makes. Read-only: the
// engine may deliver the same frame again.
bool ShareImageAsDib(QorVE::QorVEMediaSample* frame, CDIBPtr& out);

// The watermark page's position picker takes the picture at path (its SetImageFile): the
// picture loaded before is dropped, a 32-bit one is premultiplied, the picker repaints.
void LoadWatermarkPreviewBitmap(rf::canvas::CRFTextPosWnd& picker, const CString& path);
