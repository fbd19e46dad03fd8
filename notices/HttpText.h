// One document fetched over HTTP or HTTPS (a notice's change log), its bytes exactly as they
// came, whatever the reply's status. Certificates are checked; the proxy is the environment's;
// a connection that cannot be made within the connect limit, or a reply that goes silent for
// the receive limit, ends the fetch.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>

using HINTERNET = void*;

class ICancelRequest {
public:
    virtual ~ICancelRequest() = default;
    // Asked between the steps of a transfer and while it waits; true stops it.
    virtual bool IsCancelRequested() = 0;
};

class NoCancellation : public ICancelRequest {
public:
    bool IsCancelRequested() override { return false; }
};

// GETs the address on the open session and appends the reply's bytes to `out`. True when the
// request was sent and not cancelled; a read that fails midway keeps what came and is still
// true. Only http and https addresses can succeed.
bool HttpGetText(HINTERNET session, ICancelRequest& cancel, const wchar_t* url, std::ostream& out);

// Opens a session with the agent, fetches the address and gives the reply as text decoded from
// UTF-8. False, with `text` unchanged, when the session cannot be opened; otherwise
// HttpGetText's answer. Null `cancel` never cancels.
bool DownloadTextFile(const std::wstring& agent, const std::wstring& address, std::wstring& text,
                      ICancelRequest* cancel = nullptr);

struct HttpTextLimits {
    std::chrono::milliseconds connect{10000};
    std::chrono::milliseconds receive{30000};
};
// Tests shorten the limits; the defaults are 10 s to connect and 30 s of silence.
void SetHttpTextLimits(HttpTextLimits limits);
