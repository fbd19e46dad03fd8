// CPreviewPlayerWnd: the child window of a media preview dialog that the single-file player
// draws into. It owns the player and turns the player's messages into its dialog's.
#pragma once

#include "platform/mfc/Wnd.h"
#include "playback/SDLPreviewPlayer.h"

#include <memory>
#include <string>

inline constexpr UINT kPreviewPlayerWndId = 2095;
// To the dialog: a sound buffer was used up (wParam seconds, lParam frame index).
inline constexpr UINT kPreviewSoundPositionMessage = 1127;

class CPreviewPlayerWnd : public CWnd {
public:
    explicit CPreviewPlayerWnd(std::wstring path) : m_path(std::move(path)) {}
    ~CPreviewPlayerWnd() override;

    using CWnd::Create;
    BOOL Create(CWnd* parent, DWORD extraStyle = 0);

    CSDLPreviewPlayer* GetPlayer() { return m_player.get(); }
    const std::wstring& GetPath() const { return m_path; }
    // Set when the player reported the end: the file must be loaded again before it plays.
    bool IsEnded() const { return m_ended != 0; }
    void ClearEnded() { m_ended = 0; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ClosePlayer();

    std::wstring m_path;
    std::unique_ptr<CSDLPreviewPlayer> m_player;
    int m_ended = 0;
};
