/*
 * Turns the drawing calls recorded on a metafile DC into one self-contained memory block, and
 * draws such a block again at another place and size. While recording, the calls and the optional
 * frame live in the DC's own data; closing copies them behind a header and removes the DC. Playing
 * and deleting both check the handle against its block first, because the block may have been
 * built elsewhere. Playing only reads the block, so one handle can be drawn many times until it is
 * deleted.
 */
#include "platform/mfc/EnhMetaFile.h"

#include "platform/mfc/DC.h"
#include "platform/mfc/detail/Gdi.h"

#include <algorithm>
#include <cstring>

using namespace rf::mfc::detail;

namespace {

// The size is tested before the signature, so that a block shorter than a header is turned away
// without reading its fields.
const EnhMetaHeader* HeaderOf(HENHMETAFILE metafile) {
    const auto* header = reinterpret_cast<const EnhMetaHeader*>(metafile);
    if (header == nullptr || GlobalSize(const_cast<EnhMetaHeader*>(header)) < sizeof *header ||
        header->signature != kEnhMetaSignature)
        return nullptr;
    // The record count comes from the block itself, so it is held against the space really there:
    // a 72-byte block has room for (72 - 24) / 24 = 2 records, and a count of 3 gives null. Spare
    // room at the end is accepted.
    const SIZE_T room =
        (GlobalSize(const_cast<EnhMetaHeader*>(header)) - sizeof *header) / sizeof(EnhMetaRecord);
    return header->recordCount <= room ? header : nullptr;
}

RECT BoundsOf(const std::vector<EnhMetaRecord>& records) {
    if (records.empty())
        return RECT{0, 0, 0, 0};
    // Starts from the first record instead of zeros, which would stretch the bounds to the origin
    // for a picture drawn away from it.
    RECT bounds{records[0].left, records[0].top, records[0].right, records[0].bottom};
    for (const EnhMetaRecord& r : records) {
        bounds.left = std::min(bounds.left, r.left);
        bounds.top = std::min(bounds.top, r.top);
        bounds.right = std::max(bounds.right, r.right);
        bounds.bottom = std::max(bounds.bottom, r.bottom);
    }
    return bounds;
}

// Frame coordinates onto the target, rounded to the nearest pixel.
int Map(int value, int frameStart, int frameExtent, int targetStart, int targetExtent) {
    // The product is formed in 64 bits, as two large ints would overflow 32. With a frame from 0
    // to 200 and a target 100 wide, value 33 gives 3300, then (3300 + 100) / 200 = 17. Negative
    // offsets are rounded on their magnitude, so -33 gives -17. The frame extent must not be zero.
    const long long scaled = static_cast<long long>(value - frameStart) * targetExtent;
    const long long half = frameExtent / 2;
    return targetStart + static_cast<int>(scaled >= 0 ? (scaled + half) / frameExtent
                                                      : -((-scaled + half) / frameExtent));
}

} // namespace

HDC CreateEnhMetaFileW(HDC, LPCWSTR file, const RECT* frame, LPCWSTR) {
    if (file != nullptr)
        return nullptr;
    auto dc = NewDcData(DcKind::Metafile);
    if (frame != nullptr)
        dc->frame = *frame;
    return AddDc(std::move(dc));
}

HENHMETAFILE CloseEnhMetaFile(HDC dc) {
    DcData* d = FindDc(dc);
    if (d == nullptr || d->kind != DcKind::Metafile)
        return nullptr;
    // Without a given frame the picture is framed by what was drawn; an empty recording gets a
    // zero frame, which plays as nothing.
    const RECT frame = d->frame ? *d->frame : BoundsOf(d->records);
    const std::size_t bytes = sizeof(EnhMetaHeader) + d->records.size() * sizeof(EnhMetaRecord);
    void* block = GlobalAlloc(GPTR, bytes);
    if (block != nullptr) {
        auto* header = static_cast<EnhMetaHeader*>(block);
        *header = EnhMetaHeader{kEnhMetaSignature, static_cast<std::uint32_t>(d->records.size()),
                                frame.left,        frame.top,
                                frame.right,       frame.bottom};
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!d->records.empty())
            std::memcpy(header + 1, d->records.data(), d->records.size() * sizeof(EnhMetaRecord));
    }
    // The DC goes even when the allocation failed, so the recording is lost then and the caller
    // gets null. It must follow the last use of d.
    RemoveDc(dc);
    return static_cast<HENHMETAFILE>(block);
}

BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const RECT* target) {
    const EnhMetaHeader* header = HeaderOf(metafile);
    DcData* d = FindDc(dc);
    if (header == nullptr || d == nullptr || target == nullptr)
        return FALSE;
    const int frameWidth = header->frameRight - header->frameLeft;
    const int frameHeight = header->frameBottom - header->frameTop;
    // An empty frame would make Map divide by zero. There is nothing to scale, so this counts as
    // success.
    if (frameWidth <= 0 || frameHeight <= 0)
        return TRUE;
    const int targetWidth = target->right - target->left;
    const int targetHeight = target->bottom - target->top;
    const auto* records = reinterpret_cast<const EnhMetaRecord*>(header + 1);
    CDC painter;
    painter.Attach(dc);
    for (std::uint32_t i = 0; i < header->recordCount; ++i) {
        const EnhMetaRecord& r = records[i];
        // Each edge is mapped by itself, not as position plus size, so shapes that share an edge
        // in the frame still share it in the target.
        const RECT placed{Map(r.left, header->frameLeft, frameWidth, target->left, targetWidth),
                          Map(r.top, header->frameTop, frameHeight, target->top, targetHeight),
                          Map(r.right, header->frameLeft, frameWidth, target->left, targetWidth),
                          Map(r.bottom, header->frameTop, frameHeight, target->top, targetHeight)};
        // Records of other types are passed over and the rest still play.
        if (r.type == kEnhMetaFillRect) {
            painter.FillSolidRect(&placed, r.color);
        } else if (r.type == kEnhMetaEllipse) {
            HBRUSH brush = CreateSolidBrush(r.color);
            // The null pen leaves the ellipse without an outline. The old objects are selected
            // back before the new ones are deleted, since a GDI object must not be deleted while
            // selected into a DC.
            HPEN pen = CreatePen(PS_NULL, 0, 0);
            HGDIOBJ oldBrush = SelectObject(dc, brush);
            HGDIOBJ oldPen = SelectObject(dc, pen);
            painter.Ellipse(&placed);
            SelectObject(dc, oldPen);
            SelectObject(dc, oldBrush);
            DeleteObject(pen);
            DeleteObject(brush);
        }
    }
    // Hands the caller's DC back before painter goes out of scope.
    painter.Detach();
    return TRUE;
}

BOOL DeleteEnhMetaFile(HENHMETAFILE metafile) {
    if (HeaderOf(metafile) == nullptr)
        return FALSE;
    GlobalFree(metafile);
    return TRUE;
}
