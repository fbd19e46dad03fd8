/*
 * Maps Help menu commands to web addresses and opens the online help. Each address is asked of the
 * language texts at the time of the call, with the English address passed along as the default.
 */
#include "app/HelpLinks.h"

#include "shell/MultiLanguage.h"

namespace {

constexpr wchar_t kMenu[] = L"Menu";

struct HelpLink {
    UINT command;
    const wchar_t* key;
    const wchar_t* english;
};

// The ids run without a gap from kFirstHelpLinkCommand to kLastHelpLinkCommand, so a new row means
// moving that range too.
constexpr HelpLink kHelpLinks[] = {
    {188, L"IDS_DOZIRUR_HELP_PRODUCT_SUPPORT_ANDRESOURCE",
     L"https://www.qorsystems.com/support/reelforge"},
    {189, L"IDS_DOZIRUR_HELP_CUSTOMER_SUPPORT", L"https://www.qorsystems.com/support/contact"},
    {190, L"IDS_DOZIRUR_HELP_QOR_PRODUCTS", L"https://www.qorsystems.com/products"},
    {191, L"IDS_DOZIRUR_QOR_COMMUNITY", L"https://community.qorsystems.com/"},
    {192, L"IDS_DOZIRUR_FACEBOOK", L"https://www.facebook.com/QorSystems"},
    {193, L"IDS_DOZIRUR_TWITTER", L"https://twitter.com/QorSystems"},
};

} // namespace

CString HelpLinkAddress(UINT command) {
    for (const HelpLink& link : kHelpLinks)
        if (link.command == command)
            return GetMultiLanguage()->GetString(kMenu, link.key, link.english);
    return CString();
}

CString HelpContentsAddress() {
    return GetMultiLanguage()->GetString(kMenu, L"IDS_DOZIRUR_HELP_CONTENTS",
                                         L"https://help.qorsystems.com/reelforge/4/");
}

bool OpenHelpContents() {
    return OpenWebAddress(HelpContentsAddress());
}
