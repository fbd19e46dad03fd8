/*
 * Decides whether a file counts as a still picture, and turns files and engine frames into image
 * buffers. A file path goes through IsSupportedStillImage first, and only then does
 * LoadImageFileToDib decode the page and hand out its bitmap. Frames are copied into a buffer from
 * the factory, or wrapped in place by ShareImageAsDib, which falls back to CopyImageToDib when the
 * memory layout does not suit. Results are built in a local handle and moved into out last, so
 * most failures leave out as it was; CopyImageToDib clears it when the copy throws.
 */
#include "settings/ImageFileHelpers.h"

#include "controls/RFTextPosWnd.h"
#include "develop/SharedImage.h"
#include "engine_api/Sample.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/ImageGeometry.h"
#include "imaging/PixelFormat.h"
#include "imaging/ScaleToSize.h"
#include "platform/win/ParallelRows.h"
#include "platform/win/RegularFile.h"
#include "platform/win/TextConversion.h"
#include "plugins/ID_PlugIn.h"
#include "plugins/PlugInInfoCopy.h"
#include "plugins/PlugInManager.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The text after the last ".", empty without one.
std::wstring LastExtension(const wchar_t* path) {
    const std::wstring text(path);
    // A dot in a folder name counts too: "/a.b/clip" gives "b/clip", which cannot equal a plain
    // extension such as "pdf".
    const std::size_t dot = text.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : text.substr(dot + 1);
}

bool EqualsNoCase(const std::wstring& text, const wchar_t* other) {
    const std::size_t n = std::wcslen(other);
    if (text.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::towlower(text[i]) != std::towlower(other[i]))
            return false;
    return true;
}

// Row i of the source (pitch bytes apart) into storage row i of the buffer, in parallel.
void CopyRows(const BYTE* pixels, int pitch, CDIB& buffer) {
    const int stride = buffer.GetStride();
    // The shorter of the two row lengths, so a copy neither reads past a source row nor writes
    // past a target row.
    const int bytes = std::min(pitch, stride);
    BYTE* const target = buffer.GetBits();
    rfpar::ForEach(0, buffer.GetHeight(), 16, [&](int row) {
        // The cast makes the product a size_t: row 40000 at a stride of 61440 starts at byte
        // 2457600000, more than an int holds. Each row writes its own range, so the rows may run
        // in any order.
        std::memcpy(target + std::size_t(row) * stride, pixels + std::size_t(row) * pitch, bytes);
    });
}

// Gives an empty handle when there is no factory, so callers test the result before they use it.
CDIBPtr NewBuffer(int width, int height, int bitsPerPixel) {
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!factory)
        return {};
    return factory->GetDIB(width, height, bitsPerPixel, 0, nullptr, nullptr, FALSE, 0);
}

} // namespace

// The file is closed again at once, so the answer holds for the moment of the call and a later
// open can still fail. stat follows symbolic links, so a link to a regular file passes.
bool OpensAsRegularFile(const wchar_t* path) {
    if (path == nullptr || *path == 0)
        return false;
    const std::string native = WideToUtf8(path);
    struct stat info {};
    // Checked before the open too, so that no device is ever opened.
    if (::stat(native.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const int file = OpenRegularFileForReading(native);
    if (file < 0)
        return false;
    ::close(file);
    return true;
}

// The first entry with the code decides. Flags 0x05 give 0x05 & 0x0C = 0x04, so true; flags 0x03
// give 0, so false. A code without an entry is not excluded.
bool IsNotStillFormatEntry(const CPlugInInfoCopy& info, std::uint32_t formatCode) {
    for (const ImageFormatCopy& format : info.formats)
        if (format.formatCode == formatCode)
            return (format.flags & kNotStillFormatFlags) != 0;
    return false;
}

// PDF by name and formats flagged by their decoder are refused in both modes. After that, either
// the file's content decides (extensions ignored) or the format code found for the path does, and
// then the file itself is not opened here.
bool IsSupportedStillImage(const wchar_t* path) {
    if (path == nullptr)
        return false;
    if (EqualsNoCase(LastExtension(path), L"pdf"))
        return false;
    CPlugInManager& manager = GetPlugInManager();
    const std::uint32_t code = manager.GetFormatIdForExtension(path);
    if (const ID_PlugIn* decoder = manager.FindDecoderForFormat(code)) {
        const std::shared_ptr<const CPlugInInfoCopy> info = decoder->GetInfo();
        if (info && IsNotStillFormatEntry(*info, code))
            return false;
    }
    if (manager.GetIgnoreFileExtension() != 0) {
        // Tested before the image source is made, so that Open is not tried on a device, a FIFO or
        // a missing file.
        if (!OpensAsRegularFile(path)) {
            LogWarning("document", "still-image test: \"%s\" is no readable regular file",
                       WideToUtf8(path).c_str());
            return false;
        }
        return MakeSharedImageFromFile(path)->Open();
    }
    return code != kNoFormat;
}

bool LoadImageFileToDib(const std::shared_ptr<Image>& source, CDIBPtr& out) {
    if (!source)
        return false;
    // Needed by DecodeFirstPage but not passed on: callers learn only that the load failed. A TIFF
    // of 250 rows is decoded in (250 + 99) / 100 = 3 bands.
    int error = 0;
    if (!DecodeFirstPage(*source, DecodeRequest::ForStills(), error))
        return false;
    CDIBPtr picture = source->GetPageBitmap(-1);
    if (!picture)
        return false;
    out = std::move(picture);
    return true;
}

bool LoadStillImageFile(const wchar_t* path, CDIBPtr& out) {
    if (path == nullptr)
        return false;
    const std::shared_ptr<Image> source = MakeSharedImageFromFile(path);
    if (!source)
        return false;
    // The source keeps the path it was made from.
    return IsSupportedStillImage(path) && LoadImageFileToDib(source, out);
}

bool FitImageWithin(CDIBPtr source, CDIBPtr& out, SIZE& box) {
    if (!source)
        return false;
    const int width = source->GetWidth();
    const int height = source->GetHeight();
    // Strictly smaller on both sides: box then keeps its old value, so the picture's size must be
    // read from out. A 320x100 picture in a 320x240 box goes on to the scaler with scale 1, and
    // box becomes 320x100.
    if (width < box.cx && height < box.cy) {
        out = std::move(source);
        return true;
    }
    if (width < 1 || height < 1)
        return false;
    // The tighter side sets the scale: 1920x1080 into 320x240 takes min(0.167, 0.222) and gives
    // 320x180.
    const float scale = std::min(float(box.cx) / float(width), float(box.cy) / float(height));
    const int newWidth = std::max(1, int(float(width) * scale + 0.5f));
    // A very flat picture keeps one row: 4000x2 into 100x100 has scale 0.025, and int(0.05 + 0.5)
    // is 0, raised to 1.
    const int newHeight = std::max(1, int(float(height) * scale + 0.5f));
    box = SIZE{newWidth, newHeight};
    CDIBPtr scaled;
    // Width in the low half, height in the high half: 320x180 becomes 0x000000B400000140.
    const UINT64 size = UINT64(std::uint32_t(newWidth)) | (UINT64(std::uint32_t(newHeight)) << 32);
    const int result = ScaleDIBToSize(source, scaled, size, 1);
    source.DropRef();
    if (result != 1 || !scaled)
        return false;
    out = std::move(scaled);
    return true;
}

// Copies at full size first and shrinks the copy afterwards, so the engine's picture is only read.
// It never enlarges: a 1280x720 picture in a 320x240 box has scale 0.25 and becomes 320x180, while
// one of 200x100 stays as it is.
bool CopyPictureToDibFitted(QorVE::QorVEMediaSample* picture, CDIBPtr& out, std::uint64_t box) {
    if (picture == nullptr || picture->Width() < 1 || picture->Height() < 1)
        return false;
    CDIBPtr buffer = NewBuffer(picture->Width(), picture->Height(), picture->BitsPerPixel());
    if (!buffer)
        return false;
    CopyRows(picture->ReadOnlyPixels(), picture->Pitch(), buffer.Deref());
    const int boxWidth = int(std::uint32_t(box));
    const int boxHeight = int(std::uint32_t(box >> 32));
    const int width = buffer->GetWidth();
    const int height = buffer->GetHeight();
    if (width > boxWidth || height > boxHeight) {
        const float scale =
            std::min(float(boxWidth) / float(width), float(boxHeight) / float(height));
        if (scale < 1.0f)
            buffer = ResizeDIB(buffer, SIZE{int(float(width) * scale), int(float(height) * scale)},
                               1, nullptr, nullptr, 5, 1);
    }
    if (!buffer)
        return false;
    out = std::move(buffer);
    return true;
}

bool CopyImageToDib(QorVE::QorVEMediaSample* frame, CDIBPtr& out) {
    if (frame == nullptr || frame->Kind() != QorVE::kSampleKindPicture || frame->Width() < 1 ||
        frame->Height() < 1)
        return false;
    CDIBPtr buffer = NewBuffer(frame->Width(), frame->Height(), frame->BitsPerPixel());
    if (!buffer)
        return false;
    try {
        CDIB& target = buffer.Deref();
        // Equal row lengths allow one block copy, bounded by the target's size; otherwise the rows
        // are copied one by one.
        if (frame->Pitch() == target.GetStride()) {
            const std::size_t bytes = std::min<std::size_t>(
                std::size_t(frame->Pitch()) * std::size_t(frame->Height()), target.GetImageSize());
            std::memcpy(target.GetBits(), frame->ReadOnlyPixels(), bytes);
        } else {
            CopyRows(frame->ReadOnlyPixels(), frame->Pitch(), target);
        }
    } catch (const std::exception& e) {
        LogError("document", "copy frame %dx%d: %s", frame->Width(), frame->Height(), e.what());
        out.DropRef();
        return false;
    }
    out = std::move(buffer);
    return true;
}

bool ShareImageAsDib(QorVE::QorVEMediaSample* frame, CDIBPtr& out) {
    if (frame == nullptr || frame->Kind() != QorVE::kSampleKindPicture || frame->Width() < 1 ||
        frame->Height() < 1 || frame->ReadOnlyPixels() == nullptr)
        return false;
    const int width = frame->Width(), height = frame->Height(), bits = frame->BitsPerPixel();
    // Wrapping needs rows exactly at the buffer's stride and a block long enough for all of them;
    // otherwise the pixels are copied.
    if (frame->Pitch() != GetDIBStride(width, bits) ||
        std::size_t(frame->ByteLength()) < std::size_t(frame->Pitch()) * std::size_t(height))
        return CopyImageToDib(frame, out);
    // Holds one reference to the frame. The deleter gives it back when the last owner goes, also
    // when building the buffer throws.
    std::shared_ptr<void> owner(frame->Keep(),
                                [](QorVE::QorVEMediaSample* kept) { kept->Release(); });
    try {
        // The buffer never writes foreign pixels, so the picture counts as only read.
        BYTE* const pixels = const_cast<BYTE*>(frame->ReadOnlyPixels());
        out = CDIBPtr(CDIB::ConstructOverForeignPixels(width, height, bits, pixels,
                                                       std::move(owner), frame->Opaque())
                          .release());
    } catch (const std::exception& e) {
        LogError("document", "share frame %dx%d: %s", width, height, e.what());
        return false;
    }
    return true;
}

void LoadWatermarkPreviewBitmap(rf::canvas::CRFTextPosWnd& picker, const CString& path) {
    picker.SetImageFile(path);
}
