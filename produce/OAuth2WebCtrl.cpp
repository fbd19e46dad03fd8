/*
 * Builds the authorization address and turns what the browser shows afterwards into one final
 * outcome. The state drawn in the constructor goes out in BuildAuthorizeUrl and must come back
 * with the code. OnTitleChange and OnNavigateComplete2 first check which page is showing, then
 * hand its title or address to CheckForResult, which parses it, compares the state and checks the
 * code's characters. The outcome is kept in m_codeFound or m_refused and posted to the dialog;
 * once either is set, later titles and addresses are ignored.
 */
#include "produce/OAuth2WebCtrl.h"

#include "platform/mfc/WinUser.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"
#include "produce/UrlEncoding.h"

#include <cerrno>
#include <cstring>
#include <cwctype>
#include <map>
#include <optional>
#include <sys/random.h>

namespace {

constexpr size_t kTitleLimit = 260;
constexpr size_t kStateBytes = 16;
constexpr wchar_t kVimeoScope[] = L"public private upload edit";

// 16 bytes from the kernel's generator in the URL-safe Base64 alphabet, without padding.
std::wstring DrawState() {
    unsigned char bytes[kStateBytes];
    size_t filled = 0;
    // getrandom may deliver fewer bytes than asked for, so the loop goes on from where the last
    // call stopped.
    while (filled < sizeof bytes) {
        const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got <= 0) {
            LogError("produce", "sign-in: no random state could be drawn (errno %d)", errno);
            // An empty state is not fatal here, but CheckForResult then refuses whatever code
            // arrives.
            return {};
        }
        filled += size_t(got);
    }
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::wstring state;
    // At most 4 bits are left over when the next byte is shifted in, so the 12 bits in use fit
    // easily; older bits that move out at the top have already been written.
    unsigned bits = 0;
    int count = 0;
    for (unsigned char byte : bytes) {
        bits = (bits << 8) | byte;
        count += 8;
        while (count >= 6) {
            count -= 6;
            state += wchar_t(kAlphabet[(bits >> count) & 0x3F]);
        }
    }
    // 16 bytes are 128 bits: 21 characters take 126 of them, and the last 2 bits, moved up by 4,
    // make the 22nd.
    if (count > 0)
        state += wchar_t(kAlphabet[(bits << (6 - count)) & 0x3F]);
    return state;
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text)
        c = wchar_t(std::towlower(wint_t(c)));
    return text;
}

int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// %XX sequences as UTF-8 bytes; anything else as it stands.
std::wstring PercentDecode(const std::wstring& text) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape needs two more characters, so one cut off at the end of the text stays
        // literal. "%2F" gives high 2 and low 15, which is the byte 0x2F, a slash.
        const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (text[i] == L'%' && low >= 0) {
            bytes += char((high << 4) | low);
            i += 2;
        } else {
            bytes += WideToUtf8(std::wstring(1, text[i]));
        }
    }
    // The bytes are converted together because one character can span several escapes: "%C3%A9" is
    // a single letter. A "+" is not turned into a blank.
    return Utf8ToWide(bytes);
}

// The name=value pairs of a result: an address's query (up to its fragment), or what follows the
// first blank of a title ("Success state=...&code=..."). The first of a name counts.
std::map<std::wstring, std::wstring> ResultParameters(const std::wstring& text) {
    // A question mark wins over a blank, and a text with neither is taken whole. "Success
    // state=ab&code=4/x" leaves "state=ab&code=4/x", which gives the two parameters state and
    // code.
    size_t start = text.find(L'?');
    if (start == std::wstring::npos)
        start = text.find(L' ');
    std::wstring list = start == std::wstring::npos ? text : text.substr(start + 1);
    if (const size_t hash = list.find(L'#'); hash != std::wstring::npos)
        list.resize(hash);
    std::map<std::wstring, std::wstring> parameters;
    size_t at = 0;
    // Splitting comes before decoding, so an escaped "&" or "=" stays inside its value. Pieces
    // without "=" are skipped. The last piece ends at list.size(), which puts at one past it and
    // stops the loop.
    while (at <= list.size()) {
        size_t end = list.find(L'&', at);
        if (end == std::wstring::npos)
            end = list.size();
        const std::wstring pair = list.substr(at, end - at);
        if (const size_t equals = pair.find(L'='); equals != std::wstring::npos)
            parameters.emplace(PercentDecode(pair.substr(0, equals)),
                               PercentDecode(pair.substr(equals + 1)));
        at = end + 1;
    }
    return parameters;
}

// The scheme-less rest of an http or https address, and whether it was https.
std::optional<std::wstring> WithoutWebScheme(const std::wstring& url, bool* secure) {
    // Eight characters are enough for the longer scheme, and only these are lowered, so the
    // returned rest keeps its case. With neither scheme, *secure is left untouched.
    const std::wstring lower = Lower(url.substr(0, 8));
    if (lower.rfind(L"https://", 0) == 0) {
        *secure = true;
        return url.substr(8);
    }
    if (lower.rfind(L"http://", 0) == 0) {
        *secure = false;
        return url.substr(7);
    }
    return std::nullopt;
}

// The scheme-less address is the scheme-less prefix, or it with a query or fragment after it.
bool IsPrefixAddress(const std::wstring& rest, const std::wstring& prefix) {
    // The character after the prefix decides: with the prefix "host/done", "host/done?code=1"
    // matches but "host/done2" and "host/done/x" do not. Case is ignored in the whole prefix, path
    // included.
    if (prefix.empty() || rest.size() < prefix.size() ||
        Lower(rest.substr(0, prefix.size())) != Lower(prefix))
        return false;
    return rest.size() == prefix.size() || rest[prefix.size()] == L'?' ||
           rest[prefix.size()] == L'#';
}

} // namespace

bool IsAcceptableAuthorizationCode(const std::wstring& code) {
    if (code.empty())
        return false;
    // The ranges are spelled out so that letters and digits outside ASCII fail whatever the
    // locale. CheckForResult passes the code already decoded, so an escaped slash counts as a
    // slash.
    for (wchar_t c : code) {
        const bool letterOrDigit =
            (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
        if (!letterOrDigit && c != L'-' && c != L'_' && c != L'.' && c != L'/')
            return false;
    }
    return true;
}

COAuth2WebCtrl::COAuth2WebCtrl(ProduceTarget kind, const CUploadServiceEndpoints& endpoints)
    : CWebApp(kScrollBars | kTextSelection | kNoBorder, nullptr), m_kind(kind),
      m_endpoints(endpoints), m_state(DrawState()) {
    // Every page of the sign-in opens in this view.
    AllowInPlaceNavigation(false);
}

// The code's characters are overwritten before the string gives up its memory; explicit_bzero is
// used because a plain memset just before the release could be optimized away.
COAuth2WebCtrl::~COAuth2WebCtrl() {
    const int length = m_code.GetLength();
    wchar_t* buffer = m_code.GetBuffer(length);
    explicit_bzero(buffer, static_cast<size_t>(length) * sizeof(wchar_t));
    m_code.ReleaseBuffer(0);
}

CString COAuth2WebCtrl::BuildAuthorizeUrl() const {
    if (m_kind != ProduceTarget::YouTube && m_kind != ProduceTarget::Vimeo)
        return CString();
    if (m_endpoints.authorizationHost.IsEmpty() || m_endpoints.clientId.IsEmpty()) {
        LogError("produce", "sign-in: service %d has no configured sign-in host or client",
                 static_cast<int>(m_kind));
        return CString();
    }
    // The host goes into the address as configured, without encoding. IsAuthorizationPage later
    // compares a page's whole authority with the same value, so a port belongs in it if the
    // service uses one.
    const std::string host = WideToUtf8(m_endpoints.authorizationHost.str());
    const std::string client = PercentEncode(m_endpoints.clientId);
    const std::string state = PercentEncode(CString(m_state.c_str()));
    std::string url;
    if (m_kind == ProduceTarget::YouTube) {
        // The scope is itself an address on the API host, so it is encoded as a whole below.
        const std::string scope =
            "https://" + WideToUtf8(m_endpoints.apiHost.str()) + "/auth/youtube";
        url = "https://" + host + "/o/oauth2/auth?scope=" + PercentEncode(scope) +
              "&redirect_uri=" + PercentEncode(CString(kYouTubeOutOfBandRedirect)) +
              "&response_type=code&client_id=" + client + "&state=" + state;
    } else {
        // This is the redirect address that IsRedirectAddress later looks for; if the two
        // differed, no Vimeo result would be recognized.
        url = "https://" + host + "/oauth/authorize?client_id=" + client +
              "&response_type=code&redirect_uri=" + PercentEncode(m_endpoints.redirectAddress) +
              "&scope=" + PercentEncode(CString(kVimeoScope)) + "&state=" + state;
    }
    return CString(Utf8ToWide(url).c_str());
}

// The flag is set before the message is posted, so further titles or addresses are ignored while
// WM_CLOSE is still waiting. Without a dialog window only the flag records the refusal.
void COAuth2WebCtrl::Refuse(const char* cause) {
    LogWarning("produce", "sign-in ended without a code: %s", cause);
    m_refused = 1;
    if (m_dialog)
        ::PostMessage(m_dialog, WM_CLOSE, 0, 0);
}

void COAuth2WebCtrl::CheckForResult(const CString& text) {
    if (m_codeFound || m_refused)
        return;
    const std::wstring examined = text.str();
    const size_t codeAt = examined.find(L"code=");
    // This is only a quick filter, and "error_code=5" passes it too; such a text then has no
    // parameter named code and ends as a refusal. A text that starts with "code=" is not taken as
    // a result.
    if (codeAt != std::wstring::npos && codeAt > 0) {
        const auto parameters = ResultParameters(examined);
        const auto code = parameters.find(L"code");
        const auto state = parameters.find(L"state");
        if (code == parameters.end())
            return Refuse("no code parameter");
        // An empty m_state is refused explicitly, since it would otherwise equal an empty "state="
        // in the result.
        if (state == parameters.end() || m_state.empty() || state->second != m_state)
            return Refuse("the state does not match this sign-in");
        if (!IsAcceptableAuthorizationCode(code->second))
            return Refuse("the code holds characters no service uses");
        m_code = code->second.c_str();
        m_codeFound = 1;
        if (m_dialog)
            ::PostMessage(m_dialog, WM_OAUTH2_CODE_FOUND, 0, 0);
        return;
    }
    // Other texts without a code change nothing, so the titles of ordinary sign-in pages pass by
    // until a result appears.
    if (codeAt == std::wstring::npos && examined.find(L"Denied error=") != std::wstring::npos)
        Refuse("the service reported a refusal");
}

bool COAuth2WebCtrl::IsAuthorizationPage(const std::wstring& url) const {
    bool secure = false;
    const auto rest = WithoutWebScheme(url, &secure);
    if (!rest || !secure || m_endpoints.authorizationHost.IsEmpty())
        return false;
    // The authority ends at the first slash, question mark or hash, or with the text. It is
    // compared whole, so a longer name that merely contains the host, or one with a user name
    // before it, does not match.
    const std::wstring authority = rest->substr(0, rest->find_first_of(L"/?#"));
    return Lower(authority) == Lower(m_endpoints.authorizationHost.str());
}

// Both flags are filled because the helper asks for them, but they are not compared. A configured
// redirect address without a web scheme matches nothing.
bool COAuth2WebCtrl::IsRedirectAddress(const std::wstring& url) const {
    bool secure = false, redirectSecure = false;
    const auto rest = WithoutWebScheme(url, &secure);
    const auto redirect = WithoutWebScheme(m_endpoints.redirectAddress.str(), &redirectSecure);
    return rest && redirect && IsPrefixAddress(*rest, *redirect);
}

void COAuth2WebCtrl::OnTitleChange(const CString& title) {
    CWebApp::OnTitleChange(title);
    if (m_codeFound || m_refused || !Browser())
        return;
    // Only the service's own pages may hand over a result.
    const std::wstring shown = Browser()->CurrentUrl();
    // Any page can choose its title, so the address now showing decides whether the title is
    // examined at all.
    const bool trusted =
        m_kind == ProduceTarget::YouTube ? IsAuthorizationPage(shown) : IsRedirectAddress(shown);
    if (!trusted)
        return;
    std::wstring text = title.str();
    if (text.size() > kTitleLimit)
        text.resize(kTitleLimit);
    CheckForResult(CString(text.c_str()));
}

// For Vimeo the address itself carries the result. The title of the same page may be examined as
// well; whichever comes first settles the outcome.
void COAuth2WebCtrl::OnNavigateComplete2(const CString& url) {
    if (m_kind == ProduceTarget::Vimeo && !m_codeFound && !m_refused &&
        IsRedirectAddress(url.str()))
        CheckForResult(url);
    CWebApp::OnNavigateComplete2(url);
}

void COAuth2WebCtrl::OnBeforeNavigate2(const CString& url, int flags, const CString& frame,
                                       bool* cancel) {
    // A page that asks for a new window gets it in this view: nothing of the sign-in leaves.
    if ((flags & 1) && Browser()) {
        *cancel = true;
        bool secure = false;
        // The new window is cancelled in either case, but only an http or https address is opened
        // here instead; a request with another scheme is dropped.
        if (WithoutWebScheme(url.str(), &secure))
            Browser()->Navigate(url.str());
        return;
    }
    CWebApp::OnBeforeNavigate2(url, flags, frame, cancel);
}
