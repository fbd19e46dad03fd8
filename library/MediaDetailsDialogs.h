// The "Media Details" dialogs of a probed media-bin item: video, sound file, still. They only
// show the facts; OK (control 1) closes them. Main thread only.
#pragma once

#include "controls/RFGroupBox.h"
#include "controls/RFStatic.h"
#include "controls/ThemedButton.h"
#include "settings/CustomBaseDlg.h"

#include <deque>
#include <vector>

class CMediaInfo;
class CVideoInfo;
class CAudioInfo;
class CImageInfo;

// Groups of label and value rows at fixed places (96-dpi units below the title strip).
class CMediaDetailsDialogBase : public CCustomBaseDlg {
public:
    struct Group {
        UINT id;
        int top, bottom;
        CString caption;
    };
    struct Row {
        UINT labelId, valueId;
        int top;
        CString label;
        CString value;
        bool shown = true;
    };

    BOOL OnInitDialog() override;

    const std::vector<Group>& Groups() const { return m_groups; }
    const std::vector<Row>& Rows() const { return m_rows; }
    // The value shown beside a label control, empty for an unknown one.
    CString ValueOf(UINT labelId) const;
    const Row* FindRow(UINT labelId) const;
    CThemedButton& OkButton() { return m_ok; }

protected:
    CMediaDetailsDialogBase(UINT templateId, int height, int okTop, CWnd* parent);
    void DoDataExchange(CDataExchange* dx) override;
    void OnSize(UINT type, int cx, int cy) override;
    // The values of the rows, from the item.
    virtual void Fill() = 0;
    Row& RowOf(UINT labelId);
    // Source File, Duration (when given), Size and Modified.
    void FillSource(const CMediaInfo& item, bool withDuration);
    // Rate, Bitrate, Channels and Format of a sound, "N/A" for each without one.
    void FillSound(const CAudioInfo* sound, bool emptyFormatUnavailable);

    std::vector<Group> m_groups;
    std::vector<Row> m_rows;

private:
    void StyleControls();
    void LayoutControls();

    int m_height;
    int m_okTop;
    std::deque<CRFGroupBox> m_groupBoxes;
    std::deque<CRFStatic> m_labels;
    std::deque<CRFStatic> m_values;
    CThemedButton m_ok;
};

class CVideoDetailsDialog : public CMediaDetailsDialogBase {
public:
    static constexpr UINT IDD = 320;
    explicit CVideoDetailsDialog(CWnd* parent = nullptr);
    void SetMediaInfo(const CVideoInfo* item) { m_item = item; }

protected:
    void Fill() override;

private:
    const CVideoInfo* m_item = nullptr; // not owned
};

class CAudioDetailsDialog : public CMediaDetailsDialogBase {
public:
    static constexpr UINT IDD = 321;
    explicit CAudioDetailsDialog(CWnd* parent = nullptr);
    void SetMediaInfo(const CAudioInfo* item) { m_item = item; }

protected:
    void Fill() override;

private:
    const CAudioInfo* m_item = nullptr; // not owned
};

class CImageDetailsDialog : public CMediaDetailsDialogBase {
public:
    static constexpr UINT IDD = 322;
    explicit CImageDetailsDialog(CWnd* parent = nullptr);
    void SetMediaInfo(const CImageInfo* item) { m_item = item; }

protected:
    void Fill() override;

private:
    const CImageInfo* m_item = nullptr; // not owned
};

// The Colors value of a still: "24b" above 8 bits, else the colour count ("256").
CString ColorsText(int bitDepth);
// A sound's channel count: "1 (mono)", "2 (stereo)", else the number.
CString ChannelsText(int channels);
