// The web pages the Help menu and the About box open. Their addresses are language texts, so
// that each language can point to its own page; they are opened as shell/UserLinks.h says.
#pragma once

#include "shell/UserLinks.h"

// The first and last of the Help menu's web links (product support to the social sites).
inline constexpr UINT kFirstHelpLinkCommand = 188;
inline constexpr UINT kLastHelpLinkCommand = 193;
// The language file's address of a web-link command; empty for another id.
CString HelpLinkAddress(UINT command);
// The address of the online help (Help Contents).
CString HelpContentsAddress();
// Help Contents: the online help opened as above.
bool OpenHelpContents();
