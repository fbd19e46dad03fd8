/*
 * Describes five plug-in kinds to the shared PlugIn base as data: the entry names a module of that
 * kind may export, which of them it must have, and where the common ones sit. A position in a name
 * table is the entry's number everywhere: in the required lists, in the kKind descriptions and in
 * the calls to CallEntry and Entry. A name inserted in the middle therefore shifts the numbers
 * behind it, and all of those places have to follow. Behaviour is added in just two places, the
 * camera's dialog call with its extra argument and the encoder's ImageEncode, which falls back
 * from the wide entry to the narrow one.
 */
#include "plugins/PlugInKinds.h"

#include "platform/win/TextConversion.h"
#include "plugins/ModuleInterface.h"
#include "plugins/PlugInManager.h"

#include <cstring>
#include <string>
#include <utility>

namespace {

// Entry tables, in table order.
constexpr const char* kArchiveEntries[] = {"Init",
                                           "Free",
                                           "GetPlugInInfo",
                                           "ShowPlugInDialog",
                                           "GetError",
                                           "OpenArchive",
                                           "OpenArchiveW",
                                           "CloseArchive",
                                           "CloseArchiveW",
                                           "GetArchiveInfo",
                                           "GetArchiveInfoW",
                                           "FileDecode",
                                           "FileDecodeW",
                                           "FileDecodeStart",
                                           "FileDecodeStartW",
                                           "FileDecodeStep",
                                           "FileDecodeStepW",
                                           "FileDecodeStop",
                                           "FileDecodeStopW",
                                           "CreateArchive",
                                           "CreateArchiveW",
                                           "AddFiles",
                                           "AddFilesW",
                                           "RenameFiles",
                                           "RenameFilesW",
                                           "DeleteFiles",
                                           "DeleteFilesW",
                                           "GetDefaultAddParams",
                                           "ShowAddParamsDialog",
                                           "Help",
                                           "ErrorHandler"};
// Pairs of positions in kArchiveEntries: an entry and its alternative, with kNoEntry where there
// is none. Counting from 0, these are Init, GetPlugInInfo, OpenArchive, CloseArchive,
// GetArchiveInfo and FileDecode. The wide variants at 6, 8, 10 and 12 are not named as
// alternatives.
constexpr std::pair<int, int> kArchiveRequired[] = {{0, kNoEntry}, {2, kNoEntry}, {5, kNoEntry},
                                                    {7, kNoEntry}, {9, kNoEntry}, {11, kNoEntry}};

// The shortest table together with its dialog entry in the usual place, 3; Help and ErrorHandler
// follow at 5 and 6.
constexpr const char* kCommandEntries[] = {
    "Init", "Free", "GetPlugInInfo", "ShowPlugInDialog", "InvokeCommand", "Help", "ErrorHandler"};
// Init, GetPlugInInfo and InvokeCommand, the last being the one entry special to this kind.
constexpr std::pair<int, int> kCommandRequired[] = {{0, kNoEntry}, {2, kNoEntry}, {4, kNoEntry}};

// Written two to a row, so a position is twice the row plus the column: GetFile is in row 5,
// column 1, which gives 11.
constexpr const char* kCameraEntries[] = {"Init",          "Free",
                                          "GetPlugInInfo", "ShowPlugInDialog",
                                          "GetError",      "Connect",
                                          "Disconnect",    "GetDirInfo",
                                          "FreeDirInfo",   "FreeFileInfo",
                                          "GetFileInfo",   "GetFile",
                                          "GetFileStart",  "GetFileStep",
                                          "GetFileStop",   "DeleteFile",
                                          "TakePicture",   "TakePictureConfig",
                                          "Help",          "ErrorHandler"};
// Init and GetPlugInInfo, then the unbroken run 5 to 11 from Connect to GetFile. The stepwise
// transfer at 12 to 14, deleting and taking pictures are left optional.
constexpr std::pair<int, int> kCameraRequired[] = {{0, kNoEntry}, {2, kNoEntry},  {5, kNoEntry},
                                                   {6, kNoEntry}, {7, kNoEntry},  {8, kNoEntry},
                                                   {9, kNoEntry}, {10, kNoEntry}, {11, kNoEntry}};

// The last four names stand behind ErrorHandler, so Help and ErrorHandler are at 21 and 22 here
// and not at the end of the table. New names are best appended, since that leaves the existing
// numbers alone.
constexpr const char* kEncoderEntries[] = {"Init",
                                           "Free",
                                           "GetPlugInInfo",
                                           "ShowPlugInDialog",
                                           "GetError",
                                           "GetDefaultEncodeParams",
                                           "ShowEncodeParamsDialog",
                                           "GetValidPixelFormats",
                                           "ImageEncode",
                                           "ImageEncodeW",
                                           "ImageEncodeToBuffer",
                                           "ImageEncodeToBufferW",
                                           "ImageEncodeStart",
                                           "ImageEncodeStartW",
                                           "ImageEncodePage",
                                           "ImageEncodePageW",
                                           "ImageEncodeFinish",
                                           "SetMetadataList",
                                           "SetMetadataListW",
                                           "GetSupportedMetadata",
                                           "GetNativelySupportedMetadata",
                                           "Help",
                                           "ErrorHandler",
                                           "SetEncodingInfo",
                                           "SetAudio",
                                           "SetColorProfile",
                                           "SetMetadata"};
// The pair {8, 9} names ImageEncode with ImageEncodeW as its alternative, which matches
// IE_PlugIn::ImageEncode: it can work with either one. Init, GetPlugInInfo and
// GetValidPixelFormats have no alternative.
constexpr std::pair<int, int> kEncoderRequired[] = {
    {0, kNoEntry}, {2, kNoEntry}, {7, kNoEntry}, {8, 9}};

// StartPane and PreTranslateMessage take places 3 and 4, which pushes ShowPlugInDialog to 5,
// unlike in the other tables of this file.
constexpr const char* kPaneEntries[] = {
    "Init", "Free",        "GetPlugInInfo", "StartPane", "PreTranslateMessage", "ShowPlugInDialog",
    "Help", "ErrorHandler"};
constexpr std::pair<int, int> kPaneRequired[] = {{0, kNoEntry}, {2, kNoEntry}, {3, kNoEntry}};

using CameraDialogEntry = std::int32_t (*)(HWND, std::int32_t);
using EncodeEntry = std::int32_t (*)(const PlugInEncodeParams*);
using EncodeEntryA = std::int32_t (*)(const PlugInEncodeParamsA*);
// Positions in kEncoderEntries, and the same numbers as in the last pair of kEncoderRequired.
// ImageEncode casts the entry at each position to a signature, so a wrong number would call some
// other function with the wrong arguments.
constexpr int kImageEncode = 8;
constexpr int kImageEncodeW = 9;

} // namespace

// The initializers are positional. The small numbers after the required list index the entry
// table: 0 Init, 1 Free, 2 GetPlugInInfo, 3 ShowPlugInDialog, 29 Help and 30 ErrorHandler. They
// are plain integers, so the compiler does not notice when the table changes and they do not.
const PlugInKindDescription AM_PlugIn::kKind = {kArchiveKind,
                                                "AMP_",
                                                L"AMP",
                                                kArchiveEntries,
                                                kArchiveRequired,
                                                0,
                                                1,
                                                2,
                                                3,
                                                29,
                                                30,
                                                -12,
                                                -7,
                                                100,
                                                PlugInEntryLayout::Format,
                                                true};
// Help and ErrorHandler are at 5 and 6, straight after InvokeCommand at 4.
const PlugInKindDescription CX_PlugIn::kKind = {kCommandKind,
                                                "CXP_",
                                                L"CXP",
                                                kCommandEntries,
                                                kCommandRequired,
                                                0,
                                                1,
                                                2,
                                                3,
                                                5,
                                                6,
                                                -11,
                                                -4,
                                                100,
                                                PlugInEntryLayout::Command,
                                                false};
// Help and ErrorHandler are at 18 and 19, the end of the camera table. The 3 for the dialog is
// also what DC_PlugIn::ShowPlugInDialog reads back as kKind.showPlugInDialog.
const PlugInKindDescription DC_PlugIn::kKind = {kCameraKind,
                                                "DCP_",
                                                L"DCP",
                                                kCameraEntries,
                                                kCameraRequired,
                                                0,
                                                1,
                                                2,
                                                3,
                                                18,
                                                19,
                                                -7,
                                                -2,
                                                100,
                                                PlugInEntryLayout::Camera,
                                                false};
// Help and ErrorHandler are at 21 and 22, with four more entries behind them, so these two cannot
// be derived from the table's length.
const PlugInKindDescription IE_PlugIn::kKind = {kEncoderKind,
                                                "IEP_",
                                                L"IEP",
                                                kEncoderEntries,
                                                kEncoderRequired,
                                                0,
                                                1,
                                                2,
                                                3,
                                                21,
                                                22,
                                                -12,
                                                -4,
                                                100,
                                                PlugInEntryLayout::Encoder,
                                                true};
// The dialog position is 5 here, not 3: place 3 holds StartPane, which would be called in the
// dialog's stead if the number were copied from another kind.
const PlugInKindDescription PX_PlugIn::kKind = {kPaneKind,
                                                "PXP_",
                                                L"PXP",
                                                kPaneEntries,
                                                kPaneRequired,
                                                0,
                                                1,
                                                2,
                                                5,
                                                6,
                                                7,
                                                -6,
                                                -4,
                                                100,
                                                PlugInEntryLayout::PaneItem,
                                                false};

// Each constructor passes its own class's kKind, because the name would otherwise mean nothing to
// the base: kKind is a separate static member in each class and is not virtual.
AM_PlugIn::AM_PlugIn(CPlugInManager& manager) : PlugIn(manager, kKind) {}
CX_PlugIn::CX_PlugIn(CPlugInManager& manager) : PlugIn(manager, kKind) {}
DC_PlugIn::DC_PlugIn(CPlugInManager& manager) : PlugIn(manager, kKind) {}
IE_PlugIn::IE_PlugIn(CPlugInManager& manager, int listOwnFormat)
    : PlugIn(manager, kKind), m_listOwnFormat(listOwnFormat) {}
PX_PlugIn::PX_PlugIn(CPlugInManager& manager) : PlugIn(manager, kKind) {}

// Overrides the common call because the camera entry has a second parameter. The alias
// CameraDialogEntry must match the module's function exactly, as the call goes through a cast
// pointer; the braces give the -1 the 32-bit type named there.
std::int32_t DC_PlugIn::ShowPlugInDialog(HWND owner) {
    return CallEntry<CameraDialogEntry>(kKind.showPlugInDialog, false, 0, false, owner,
                                        std::int32_t{-1});
}

std::int32_t IE_PlugIn::ImageEncode(const PlugInEncodeParams* params) {
    // The wide entry is tried first, since it takes the path without loss.
    const std::int32_t wide = CallEntry<EncodeEntry>(kImageEncodeW, false, 0, false, params);
    // The result alone cannot decide: a bound ImageEncodeW may itself return the number used for a
    // missing entry. The narrow entry is tried only if that number came back and the wide entry
    // really is not bound, so an encode that ran is not repeated.
    if (wide != kKind.entryMissing || Entry(kImageEncodeW) != nullptr)
        return wide;
    // Both locals must live until the narrow call returns, as copy.path points into the string's
    // buffer.
    PlugInEncodeParamsA copy{};
    std::string path;
    if (params != nullptr) {
        // Takes over all fields in one go, which relies on both structures having the same layout
        // up to the size of the narrow one. The path pointer copied along still points to wide
        // text and has to be replaced before the call.
        std::memcpy(&copy, params, sizeof copy);
        // Characters without a Windows-1252 equivalent cannot survive this conversion, so such a
        // path may not name the same file any more.
        if (params->path != nullptr)
            path = WideToWindows1252(params->path);
        // A null path stays null and does not turn into an empty string, so the module can still
        // tell the two apart.
        copy.path = params->path != nullptr ? path.c_str() : nullptr;
    }
    // Null parameters are passed on as null, just as the wide call did, and the module's answer to
    // them is returned.
    return CallEntry<EncodeEntryA>(kImageEncode, false, 0, false,
                                   params != nullptr ? &copy : nullptr);
}
