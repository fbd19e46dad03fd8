// CColorPickerTooltipDlg: the read-out that follows the cursor while the colour picker samples
// the screen: a swatch of the sampled colour beside its red, green and blue values.
#pragma once

#include "controls/ToolTipDlg.h"

class CColorPickerTooltipDlg : public CToolTipDlg {
public:
    // Written by the owner, which redraws the window when it changes.
    COLORREF color = RGB(0, 0, 0);

    // Top-left corner at the point, kept on the monitor at the read-out's own size.
    void ShowAt(POINT point) override;
    static int ReadoutWidth();
    static int ReadoutHeight();

protected:
    void OnPaint() override;
};
