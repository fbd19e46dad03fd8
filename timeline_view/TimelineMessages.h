// The private messages, window classes and control ids of the timeline's windows.
#pragma once

#include "platform/win/WinTypes.h"

// Sent by the timeline windows to the main frame: wParam the new horizontal scroll offset in
// content pixels, lParam 1 while a drag may grow the content (the frame then sizes its scroll
// range by the document's drag extent), else 0.
constexpr UINT kMsgSetTimelineScrollX = 0x0400 + 225; // 1249
// Posted by the main frame to the track viewer after a horizontal scroll: repaint everything.
constexpr UINT kMsgTimelineScrolled = 0x0400 + 231; // 1255
// Posted by the track viewer to the main frame: toggle the properties pane.
constexpr UINT kMsgTogglePropertyPane = 0x0400 + 233; // 1257
// Sent or posted by the document during playback: wParam the playhead in frames at 30 per
// second.
constexpr UINT kMsgPlayheadMoved = 0x0400 + 240; // 1264

inline constexpr const wchar_t* kTrackViewerClass = L"KestraRFTrackViewer";
inline constexpr const wchar_t* kTrackViewerAccessoryClass = L"KestraRFTrackViewerAccessory";
inline constexpr const wchar_t* kTrackTitleClass = L"KestraRFTrackTitle";

constexpr UINT kTrackViewerId = 2018;
constexpr UINT kTrackViewerAccessoryId = 2019;
constexpr UINT kTrackTitleId = 2036;
constexpr UINT kTrackViewerScrollBarId = 2046;
constexpr UINT kTrackHeightSliderId = 2020;
constexpr UINT kAddTrackButtonId = 2021;
constexpr UINT kTrackViewerAccelerators = 1997;
// The program's cursor of a left-right arrow across a double vertical bar.
constexpr UINT kSplitCursorId = 205;
