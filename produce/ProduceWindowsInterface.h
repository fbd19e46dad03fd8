// What the main frame's produce entry relies on of the produce wizard and the produce progress
// window, as interfaces: the produce subsystem supplies the real windows through
// SetProduceWindows, and tests supply scripted ones. Main thread only.
#pragma once

#include "platform/win/String.h"
#include "platform/win/WinTypes.h"
#include "produce/ProduceSettings.h"

#include <cstdint>
#include <memory>

class CWnd;

// WM_USER + 300, sent to the progress window: its new state in wParam, a UTF-16 text (empty but
// for a failed upload) in lParam.
inline constexpr UINT WM_PRODUCE_STATE = 0x0400 + 300;
// WM_USER + 301, posted by the progress window to the main frame once rendering and uploading
// have ended.
inline constexpr UINT WM_PRODUCE_FINISHED = 0x0400 + 301;
// WM_USER + 302, sent to the progress window: the upload's percentage in wParam.
inline constexpr UINT WM_PRODUCE_UPLOAD_PROGRESS = 0x0400 + 302;
// The state that starts the display of a new run.
inline constexpr WPARAM kProduceStatePreparing = 1;

// Where a production goes; stored and passed as its 32-bit number.
enum class ProduceTarget : std::int32_t {
    File = 0,    // render only
    YouTube = 1, // render, then upload to the first video service
    Vimeo = 2,   // render, then upload to the second
};

// The upload page's record, handed on with the job; copied by value. Texts are UTF-16.
struct CUploadSettings {
    CString authorizationCode; // from the sign-in window
    CString title;
    CString description;
    CString categoryOrPrivacy; // YouTube: the category number; Vimeo: the privacy view
    CString keywords;          // comma-separated
    CString filePath;          // the produced file, set by the wizard's result
    CString password;          // only for the Vimeo view "password"
    std::int32_t isPrivate = 0;
    std::int32_t shareOnFacebook = 0;
    std::int32_t shareOnTwitter = 0;
};

struct ProduceWizardResult {
    ProduceTarget target = ProduceTarget::File;
    CProduceSettings settings;
    CUploadSettings upload; // empty for a file target
};

// What the frame relies on of the modal wizard that gathers the output settings
// (CProduceWizard, or a scripted one in tests).
class IProduceWizard {
public:
    virtual ~IProduceWizard() = default;
    // IDOK when the user chose to produce.
    virtual INT_PTR DoModal() = 0;
    virtual ProduceWizardResult GetResult() const = 0;
};

// What the frame relies on of the progress window that renders (and uploads) while the main
// frame is hidden (CDlgProduceProcess, or a scripted one in tests). The frame owns one for its
// whole life and creates its window on first use.
class IProduceProcessWindow {
public:
    virtual ~IProduceProcessWindow() = default;
    // The window, null before CreateProgressWindow succeeded.
    virtual HWND GetWindowHandle() const = 0;
    virtual bool CreateProgressWindow(CWnd* parent) = 0;
    virtual void SetTarget(ProduceTarget target) = 0;
    virtual void SetProduceSettings(const CProduceSettings& settings) = 0;
    virtual void SetUploadSettings(const CUploadSettings& settings) = 0;
    // Before each run: its result link hidden and its cancel request cleared.
    virtual void ResetForNewRun() = 0;
    virtual void StartRender() = 0;
    virtual void StartRenderAndUpload() = 0;
};

// Makes the produce windows for the frame.
class IProduceWindows {
public:
    virtual ~IProduceWindows() = default;
    virtual std::unique_ptr<IProduceWizard> MakeWizard(CWnd* parent) = 0;
    virtual std::unique_ptr<IProduceProcessWindow> MakeProgressWindow() = 0;
};

namespace produce_detail {
inline IProduceWindows*& ProduceWindowsSlot() {
    static IProduceWindows* windows = nullptr;
    return windows;
}
} // namespace produce_detail

// Not owned; null while producing is not available.
inline IProduceWindows* GetProduceWindows() {
    return produce_detail::ProduceWindowsSlot();
}
inline void SetProduceWindows(IProduceWindows* windows) {
    produce_detail::ProduceWindowsSlot() = windows;
}
