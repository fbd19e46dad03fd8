/*
 * Hosts the single-file player in a child window and runs it by window messages. OnCreate makes
 * the player, the render message draws its next picture, and the end message stops it and sets
 * m_ended until that is cleared. Sound positions go on to the parent window. The player is closed
 * at window destruction or, failing that, in the destructor.
 */
#include "playback/PreviewPlayerWnd.h"

#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WindowClass.h"

CPreviewPlayerWnd::~CPreviewPlayerWnd() {
    ClosePlayer();
}

BOOL CPreviewPlayerWnd::Create(CWnd* parent, DWORD extraStyle) {
    // Created with an empty rectangle; the window shows nothing until it is given a size.
    return CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE | extraStyle,
                    CRect(0, 0, 0, 0), parent, kPreviewPlayerWndId);
}

int CPreviewPlayerWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    if (!m_player)
        m_player = std::make_unique<CSDLPreviewPlayer>();
    return 0;
}

void CPreviewPlayerWnd::ClosePlayer() {
    // Resetting the pointer makes a second call do nothing, so OnDestroy and the destructor can
    // both come here.
    if (m_player) {
        m_player->Close();
        m_player.reset();
    }
}

void CPreviewPlayerWnd::OnDestroy() {
    // Before the base class call, while the window handle still exists.
    ClosePlayer();
    CWnd::OnDestroy();
}

void CPreviewPlayerWnd::OnPaint() {
    CPaintDC target(this);
    CRect client;
    GetClientRect(&client);
    CMemoryPaint paint(target, client);
    paint.dc().FillSolidRect(paint.Rect(), CUITheme::GetColor054());
    paint.Flush();
    // The picture is drawn over the background by the player.
    if (m_player)
        m_player->OnHostWindowChanged();
}

void CPreviewPlayerWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
}

LRESULT CPreviewPlayerWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kPreviewRenderMessage:
        if (m_player)
            m_player->RenderFrame();
        return 0;
    case kPreviewSoundUsedMessage:
        // SendMessage returns only after the parent has handled the position, so a slow handler
        // holds up this window's thread.
        if (CWnd* parent = GetParent())
            parent->SendMessage(kPreviewSoundPositionMessage, wParam, lParam);
        return 0;
    case kPreviewEndMessage:
        if (m_player) {
            m_player->Stop();
            m_ended = 1;
        }
        return 0;
    case kPreviewEndClearedMessage:
        m_ended = 0;
        return 0;
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}
