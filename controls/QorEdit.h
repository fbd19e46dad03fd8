// CQorEdit: an edit with a flat one-pixel frame in place of the sunken client edge, an optional
// vertically centred text line, a frame repaint when the focus comes and goes, and Ctrl+A.
#pragma once

#include "platform/mfc/Edit.h"

class CQorEdit : public CEdit {
    DECLARE_DYNAMIC(CQorEdit)

public:
    int flatBorder = 1;
    int notifyUpdateOnSetText = 0;
    int eraseBackground = 1;
    COLORREF borderColor = static_cast<COLORREF>(-1); // -1: mixed from the text and background
    RECT bottomBand{};
    RECT topBand{};
    int centreText = 0;

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The frame repaint and the default processing that every focus loss starts with.
    LRESULT QorKillFocus(WPARAM wParam, LPARAM lParam);

private:
    void CentreClient(RECT& rc);
    void PaintNonClient();
};
