// The drawing steps of media items: the thumbnail cell, the list row and the drag image, shared
// by the kinds and by both media-bin views.
#include "controls/DpiScale.h"
#include "controls/ThemeImage.h"
#include "controls/UITheme.h"
#include "document/MediaInfo.h"
#include "document/ThemePainting.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "shell/MultiLanguage.h"

namespace {

// DT_VCENTER works only together with DT_SINGLELINE, and DT_NOPREFIX keeps an ampersand in a file
// name from turning into an underline.
constexpr UINT kTextFormat = DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;

// Turns a stored layout rectangle into the one to paint: a top of 300 with a scroll of 120 is
// drawn at 180.
CRect MovedUp(const CRect& rect, int scroll) {
    CRect moved = rect;
    moved.OffsetRect(0, -scroll);
    return moved;
}

// Rectangle relative to the origin rectangle's top-left corner.
CRect RelativeTo(const CRect& rect, const CRect& origin) {
    CRect moved = rect;
    moved.OffsetRect(-origin.left, -origin.top);
    return moved;
}

// A solid outline of the given width inside the rectangle.
void FillFrame(CDC& dc, const CRect& r, COLORREF color, int width) {
    // The four strips overlap at the corners, which does not show because the fill is opaque.
    // DrawTranslucentFrame cannot do the same.
    dc.FillSolidRect(r.left, r.top, r.Width(), width, color);
    dc.FillSolidRect(r.left, r.bottom - width, r.Width(), width, color);
    dc.FillSolidRect(r.left, r.top, width, r.Height(), color);
    dc.FillSolidRect(r.right - width, r.top, width, r.Height(), color);
}

void DrawCentredThemeImage(CDC& dc, const CThemeImage* image, const CRect& area) {
    if (!image)
        return;
    // An image larger than the area gives a negative offset and sticks out equally on both sides;
    // nothing here clips it.
    const CSize size = ThemeFrameSize(*image);
    BlendThemeFrame(dc, *image, 0, area.left + (area.Width() - size.cx) / 2,
                    area.top + (area.Height() - size.cy) / 2, 255);
}

void DrawItemText(CDC& dc, const CString& text, CRect rect, COLORREF color, CFont* font,
                  UINT align) {
    // A null font means the text uses whatever font the DC holds. The previous font is put back
    // afterwards, but the text colour and background mode stay changed for later drawing.
    CFont* previous = font ? dc.SelectObject(font) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(color);
    dc.DrawText(text, &rect, kTextFormat | align);
    if (font)
        dc.SelectObject(previous);
}

CString MediaText(LPCWSTR key, LPCWSTR english) {
    return GetMultiLanguage()->GetString(L"MediaInfo", key, english);
}

} // namespace

// Blends an outline over what is already painted. A memory bitmap as large as the rectangle is
// filled with the colour and serves as the source for each side; if the rectangle is empty or a
// GDI object cannot be made, nothing is drawn.
void DrawTranslucentFrame(CDC& dc, const CRect& rect, COLORREF color, BYTE alpha, int width) {
    CDC strip;
    CBitmap bitmap;
    if (rect.IsRectEmpty() || !strip.CreateCompatibleDC(&dc) ||
        !bitmap.CreateCompatibleBitmap(&dc, rect.Width(), rect.Height()))
        return;
    CBitmap* previous = strip.SelectObject(&bitmap);
    strip.FillSolidRect(0, 0, rect.Width(), rect.Height(), color);
    // The last field is 0, so the bitmap's own alpha is ignored and the constant decides: 100 lets
    // about 39 percent of the colour through.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, 0};
    // The sides must not overlap, or the corners would be blended twice and look darker. For a 100
    // by 80 rectangle and width 2, the top covers rows 0 to 1, the bottom 78 to 79, and the left
    // and right sides only rows 2 to 77.
    const CRect sides[] = {
        {rect.left, rect.top, rect.right, rect.top + width},
        {rect.left, rect.bottom - width, rect.right, rect.bottom},
        {rect.left, rect.top + width, rect.left + width, rect.bottom - width},
        {rect.right - width, rect.top + width, rect.right, rect.bottom - width},
    };
    for (const CRect& side : sides)
        if (!side.IsRectEmpty())
            dc.AlphaBlend(side.left, side.top, side.Width(), side.Height(), &strip, 0, 0,
                          side.Width(), side.Height(), blend);
    // The bitmap is destroyed before the DC, being declared after it, and GDI does not delete a
    // bitmap that is still selected.
    strip.SelectObject(previous);
}

void CMediaInfo::DrawThumbnailBackground(CDC& dc, int scroll) const {
    CRect cell = MovedUp(m_cellRect, scroll);
    // The fill reaches one pixel beyond the cell on each side.
    cell.InflateRect(1, 1);
    dc.FillSolidRect(&cell, CUITheme::GetColor043());
    const CRect image = MovedUp(m_pictureRect, scroll);
    // A rectangle's bottom is exclusive, so this strip starts on the first pixel row below the
    // picture and hides none of it.
    dc.FillSolidRect(image.left, image.bottom, image.Width(), 2, CUITheme::GetColor120());
}

// DrawThumbnailInOrder comes here for Missing and Unsupported, so the second text is the one shown
// for Unsupported. Image and text are centred in the same rectangle, and the text lies on top
// because it is drawn last.
void CMediaInfo::DrawMissingPlaceholder(CDC& dc, int scroll) const {
    const CRect image = MovedUp(m_pictureRect, scroll);
    DrawCentredThemeImage(dc, CUITheme::GetMissingMediaImage(), image);
    const CString text = GetLoadState() == MediaLoadState::Missing
                             ? MediaText(L"IDS_MEDIA_INFO_MISSING", L"Missing")
                             : MediaText(L"IDS_MEDIA_INFO_INVALID", L"Invalid");
    DrawItemText(dc, text, image, CUITheme::GetColor036(), CUITheme::FontTahoma15,
                 DT_CENTER | DT_VCENTER);
}

// The second argument has two meanings. For a drag image it shifts the picture right and down
// within the cell; otherwise it is the scroll position. With the cell at 200, 300 and the picture
// at 210, 310, a drag offset of 1 gives 11, 11.
void CMediaInfo::DrawInvalidImage(CDC& dc, int scrollOrOffset, int forDrag) const {
    CRect image = m_pictureRect;
    if (forDrag) {
        image = RelativeTo(m_pictureRect, m_cellRect);
        image.OffsetRect(scrollOrOffset, scrollOrOffset);
    } else {
        image.OffsetRect(0, -scrollOrOffset);
    }
    DrawCentredThemeImage(dc, CUITheme::GetInvalidMediaImage(), image);
}

void CMediaInfo::DrawThumbnailKindIcon(CDC& dc, int scroll, const CThemeImage* image) const {
    if (image)
        BlendThemeFrame(dc, *image, 0, m_thumbIconRect.left, m_thumbIconRect.top - scroll, 255);
}

void CMediaInfo::DrawThumbnailName(CDC& dc, int scroll) const {
    CRect name = MovedUp(m_thumbLabelRect, scroll);
    // The text is centred vertically, so taking two pixels off the top lowers it by one.
    name.top += 2;
    DrawItemText(dc, GetFileName(), name, CUITheme::GetColor036(), CUITheme::FontTahoma14,
                 DT_LEFT | DT_VCENTER);
}

void CMediaInfo::DrawThumbnailFrame(CDC& dc, int scroll) const {
    const CRect cell = MovedUp(m_cellRect, scroll);
    // Selection wins over hover: a selected cell gets the opaque frame and hover only changes its
    // colour, while hover alone gets the translucent one.
    if (m_selected)
        FillFrame(dc, cell, m_hover ? RGB(0x7D, 0x85, 0x26) : CUITheme::GetColor044(), 2);
    else if (m_hover)
        DrawTranslucentFrame(dc, cell, CUITheme::GetColor044(), 100, 2);
}

void CMediaInfo::DrawListRowBackground(CDC& dc, int scroll) const {
    const CRect row = MovedUp(m_rowRect, scroll);
    dc.FillSolidRect(&row, CUITheme::GetColor040());
    dc.FillSolidRect(row.left, row.bottom - 1, row.Width(), 1, CUITheme::GetColor027());
}

void CMediaInfo::DrawListSelection(CDC& dc, int scroll) const {
    CRect row = MovedUp(m_rowRect, scroll);
    // The inset leaves the separator line that DrawListRowBackground drew on the row's last pixel
    // line visible.
    row.DeflateRect(1, 1);
    if (m_selected)
        dc.FillSolidRect(&row, CUITheme::GetColor046());
    else if (m_hover)
        dc.FillSolidRect(&row, CUITheme::GetColor047());
}

void CMediaInfo::DrawListKindIcon(CDC& dc, int scroll, const CThemeImage* image) const {
    if (image)
        BlendThemeFrame(dc, *image, 0, m_listIconRect.left, m_listIconRect.top - scroll, 255);
}

void CMediaInfo::DrawListName(CDC& dc, int scroll) const {
    DrawItemText(dc, GetFileName(), MovedUp(m_listLabelRect, scroll), CUITheme::GetColor036(),
                 CUITheme::FontTahoma14, DT_LEFT | DT_VCENTER);
}

// Puts the badge in the bottom right corner of an image that starts at 0, 0, so only the size of
// dragRect matters. Before scaling, a 160 by 110 image with a count of 5 gets the badge at 140, 90
// to 160, 110; from 1000 on it is 27 wide to fit four digits.
void CMediaInfo::DrawDragCountBadge(CDC& dc, const CRect& dragRect, int count) {
    const int width = CDpiScale::ScaleX(count > 999 ? 27 : 20);
    const int height = CDpiScale::ScaleY(20);
    const CRect badge(dragRect.Width() - width, dragRect.Height() - height, dragRect.Width(),
                      dragRect.Height());
    dc.FillSolidRect(&badge, CUITheme::GetColor044());
    CString text;
    text.Format(L"%d", count);
    DrawItemText(dc, text, badge, CUITheme::GetColor043(), CUITheme::FontTahoma14,
                 DT_CENTER | DT_VCENTER);
}

// The order matters, as each step paints over the last: the background fill would erase anything
// drawn before it, and the frame has to end up on top. An item not probed yet, or in a state not
// listed, still gets its background, icon and name, just no picture.
void CMediaInfo::DrawThumbnailInOrder(CDC& dc, int scroll, const CThemeImage* icon) const {
    DrawThumbnailBackground(dc, scroll);
    if (IsProbed()) {
        switch (GetLoadState()) {
        case MediaLoadState::Missing:
        case MediaLoadState::Unsupported:
            DrawMissingPlaceholder(dc, scroll);
            break;
        case MediaLoadState::Unreadable:
            DrawInvalidImage(dc, scroll, 0);
            break;
        case MediaLoadState::Loaded:
            DrawThumbnail(dc, MovedUp(m_pictureRect, scroll));
            break;
        default:
            break;
        }
    }
    DrawThumbnailKindIcon(dc, scroll, icon);
    DrawThumbnailName(dc, scroll);
    if (m_selected || m_hover)
        DrawThumbnailFrame(dc, scroll);
}

// The probe state plays no part here. The selection is an opaque fill, so it has to come after the
// background and before the icon and name.
void CMediaInfo::DrawListInOrder(CDC& dc, int scroll, const CThemeImage* icon) const {
    DrawListRowBackground(dc, scroll);
    DrawListSelection(dc, scroll);
    DrawListKindIcon(dc, scroll, icon);
    DrawListName(dc, scroll);
}

// Paints at 0, 0 whatever the item's place in the view. The single flag chooses the shape, a
// thumbnail cell or a list row, and not the number of items: either shape gets a badge when count
// is above 1.
void CMediaInfo::DrawDragImageOfKind(CDC& dc, BOOL single, int count, const CThemeImage* icon,
                                     int outline) const {
    if (single) {
        const CRect cell(0, 0, m_cellRect.Width(), m_cellRect.Height());
        dc.FillSolidRect(&cell, CUITheme::GetColor043());
        if (IsProbed()) {
            const int state = GetLoadState();
            // Unlike the thumbnail cell, the drag image gives Unsupported the invalid picture
            // without text, and a Missing item gets no picture.
            if (state == MediaLoadState::Unreadable || state == MediaLoadState::Unsupported) {
                DrawInvalidImage(dc, CDpiScale::ScaleXByStep(1), 1);
            } else if (state == MediaLoadState::Loaded) {
                CRect image = RelativeTo(m_pictureRect, m_cellRect);
                image.DeflateRect(CDpiScale::ScaleXByStep(1), CDpiScale::ScaleYByStep(1));
                DrawThumbnail(dc, image);
            }
        }
        const CRect iconRect = RelativeTo(m_thumbIconRect, m_cellRect);
        if (icon)
            BlendThemeFrame(dc, *icon, 0, iconRect.left, iconRect.top, 255);
        DrawItemText(dc, GetFileName(), RelativeTo(m_thumbLabelRect, m_cellRect),
                     CUITheme::GetColor036(), CUITheme::FontTahoma14, DT_LEFT | DT_VCENTER);
        FillFrame(dc, cell, CUITheme::GetColor044(), outline);
        if (count > 1)
            DrawDragCountBadge(dc, m_thumbScreenRect, count);
        return;
    }
    const CRect row(0, 0, m_rowRect.Width(), m_rowRect.Height());
    dc.FillSolidRect(&row, CUITheme::GetColor040());
    CRect inner = row;
    inner.DeflateRect(1, 1);
    dc.FillSolidRect(&inner, CUITheme::GetColor046());
    // The name follows the icon. Before scaling, an icon 16 wide is drawn at 12 and the name
    // starts at 12 + 16 + 8 = 36; without an icon it starts at 20.
    int nameLeft = CDpiScale::ScaleX(12);
    if (icon) {
        const CSize size = ThemeFrameSize(*icon);
        BlendThemeFrame(dc, *icon, 0, nameLeft, (row.Height() - size.cy) / 2, 255);
        nameLeft += size.cx;
    }
    const CRect name(nameLeft + CDpiScale::ScaleX(8), 0, row.right, row.bottom);
    DrawItemText(dc, GetFileName(), name, CUITheme::GetColor036(), CUITheme::FontTahoma14,
                 DT_LEFT | DT_VCENTER);
    if (count > 1)
        DrawDragCountBadge(dc, m_drawnRowRect, count);
}
