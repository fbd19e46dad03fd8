// recorder::CSystemTimeStampDlg: the "System Time Stamp" page of the Options dialog. It edits the
// time stamp's font, colours, transparency and grid cell, and previews the local date and time
// at which the page opened in them. A position is written at the click; the rest at apply.
// Main thread only.
#pragma once

#include "controls/RFGroupBox.h"
#include "recorder/OverlayPage.h"

#include <ctime>
#include <functional>

namespace recorder {

class CSystemTimeStampDlg : public CTextOverlayPage {
public:
    static constexpr UINT IDD = 167;

    explicit CSystemTimeStampDlg(CWnd* parent = nullptr);
    ~CSystemTimeStampDlg() override;

    // The current local date and time as "2026-03-07 09:05:03".
    CString FormatCurrentTime() const;
    // The seconds since 1970 the page takes as now; the system clock unless a test sets one.
    void SetClock(std::function<std::time_t()> clock) { m_clock = std::move(clock); }

    BOOL OnInitDialog() override;
    // Font, text colour, background colour and transparency into the annotation group, one
    // value per lock.
    void ApplyToOptions();

    CRFGroupBox& PageGroup() { return m_pageGroup; }
    CRFTextPosWnd& Preview() { return m_preview; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void LayoutControls() override;
    CRFTextPosWnd& PositionPreview() override { return m_preview; }
    void StorePosition(int position) override;

private:
    void InitTexts();
    void LoadFromOptions();

    CRFGroupBox m_pageGroup;
    CRFGroupBox m_positionGroup;
    CRFGroupBox m_textGroup;
    CRFTextPosWnd m_preview;
    std::function<std::time_t()> m_clock;
};

} // namespace recorder
