// Bitmaps and icons of the resource files (BITMAP and ICON entries), or of picture files, and
// drawing icons. An icon is a premultiplied 32-bit picture of its own size; pictures are decoded
// on every load. Main thread only.
#pragma once

#include "platform/mfc/Menu.h" // MAKEINTRESOURCE
#include "platform/mfc/WinUser.h"

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
// Cursors of CURSOR resources, scaled to cx x cy with their hot spot; shared handles that are
// never destroyed.
constexpr UINT IMAGE_CURSOR = 2;

constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;

constexpr UINT DI_MASK = 0x0001;
constexpr UINT DI_IMAGE = 0x0002;
constexpr UINT DI_NORMAL = 0x0003;

struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};

// name is MAKEINTRESOURCE(id), or a file path with LR_LOADFROMFILE. Bitmaps come as DIB sections
// with the file's bits (24 bits, or 32 with the alpha straight as stored), bottom-up; cx and cy
// other than 0 stretch them. Icons take cx x cy, or with 0 the picture's own size (the system
// icon size with LR_DEFAULTSIZE), and their pixels are premultiplied, each colour c becoming
// c x alpha / 255 truncated. Null for an unknown id, an unreadable file or another type.
HANDLE LoadImage(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
// The bitmap at its own size.
HBITMAP LoadBitmap(HINSTANCE instance, LPCWSTR name);
// The system's own icons, for LoadIcon(nullptr, id).
inline const wchar_t* const IDI_ERROR = reinterpret_cast<const wchar_t*>(32513);
inline const wchar_t* const IDI_QUESTION = reinterpret_cast<const wchar_t*>(32514);
inline const wchar_t* const IDI_WARNING = reinterpret_cast<const wchar_t*>(32515);
inline const wchar_t* const IDI_INFORMATION = reinterpret_cast<const wchar_t*>(32516);

// The icon at the system icon size. A null instance with one of the IDI_ ids gives the
// system's icon of that kind from the desktop's style; each call makes a new handle.
HICON LoadIcon(HINSTANCE instance, LPCWSTR name);
BOOL DestroyIcon(HICON icon);
// A new icon of the icon's pixels at cx x cy (0: its own size), smoothly scaled; IMAGE_ICON only,
// the original left as it is. Null for another type or an unknown handle.
HANDLE CopyImage(HANDLE image, UINT type, int cx, int cy, UINT flags);
// Composes the icon over what the DC holds at cx x cy (0: its own size). DI_IMAGE and DI_NORMAL
// draw it; DI_MASK alone draws nothing, our icons carrying their mask as alpha.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flickerFree,
                UINT flags);
// The hotspot is the centre; hbmColor is a 32-bit DIB section of the premultiplied pixels and
// hbmMask a monochrome bitmap, both the caller's to delete.
BOOL GetIconInfo(HICON icon, ICONINFO* info);
// An icon of hbmColor's premultiplied pixels, which must be a 32-bit DIB section; the mask is not
// read (our icons carry it as alpha) and the bitmaps stay the caller's. Null for other bitmaps.
HICON CreateIconIndirect(const ICONINFO* info);
// Files carry no icons here: 0, with the out handles cleared.
UINT ExtractIconExW(LPCWSTR file, int index, HICON* large, HICON* small, UINT icons);
