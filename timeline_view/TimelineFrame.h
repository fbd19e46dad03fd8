// What the timeline and the properties pane ask of the main frame: the clip-speed conflict
// question and whether it is open, the frame's shared
// tooltip windows, the pressed look of the title bar's properties button and producing the
// selection. The editor's frame
// implements it; the timeline finds it behind the main window.
#pragma once

#include "platform/win/WinTypes.h"

class CToolTipDlg;

class ITimelineFrame {
public:
    virtual ~ITimelineFrame() = default;
    // Modal over the frame. On IDOK the chosen option (1 push back, 0 new track) is written
    // through choice; the dialog's result (IDOK or IDCANCEL).
    virtual INT_PTR ShowClipSpeedConflictDlg(int* choice) = 0;
    // 1 while that question is open (the frame is busy with it), else 0.
    virtual int IsClipSpeedDialogOpen() const = 0;
    // The frame's tooltip window of the index (0 to 2).
    virtual CToolTipDlg* GetToolTip(int index) = 0;
    // The properties button of the title bar shows pressed (1) or released (0).
    virtual void SetPropertiesButtonHighlighted(int highlighted) = 0;
    // The produce wizard over the whole timeline (0) or its selection (1).
    virtual void StartProduce(int selection) = 0;
};
