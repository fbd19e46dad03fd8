// One document fetched over HTTP or HTTPS (a notice's change log), its bytes exactly as they
// came, whatever the reply's status; the status and the type of the body are reported beside
// them. Certificates are checked and an https address is only ever fetched over TLS; the proxy
// is the environment's; a connection that cannot be made within the connect limit, a reply
// that goes silent for the receive limit, or a body larger than the body limit ends the fetch.
#pragma once

#include <chrono>
#include <cstddef>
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

// What a reply said besides its body.
struct HttpTextReply {
    unsigned status = 0;     // the HTTP status; 0 when no reply came
    std::string contentType; // the "Content-Type" header; empty when the reply named none
    bool tooLarge = false;   // the body was larger than the body limit
};

// GETs the address on the open session and appends the reply's bytes to `out`. True when the
// request was sent and not cancelled; a read that fails midway keeps what came and is still
// true. An address that is neither http nor https is refused with nothing sent; a body larger
// than the body limit is refused (false) as soon as that shows, with at most the limit
// appended before. `reply`, when given, receives the status and type.
bool HttpGetText(HINTERNET session, ICancelRequest& cancel, const wchar_t* url, std::ostream& out,
                 HttpTextReply* reply = nullptr);

// Opens a session with the agent, fetches the address and gives the reply as text decoded from
// UTF-8. False, with `text` unchanged, when the session cannot be opened; otherwise
// HttpGetText's answer. Null `cancel` never cancels.
bool DownloadTextFile(const std::wstring& agent, const std::wstring& address, std::wstring& text,
                      ICancelRequest* cancel = nullptr, HttpTextReply* reply = nullptr);

struct HttpTextLimits {
    std::chrono::milliseconds connect{10000};
    std::chrono::milliseconds receive{30000};
    // Far above any change log, far below what would strain memory.
    std::size_t bodyBytes = std::size_t{4} << 20;
};
// Tests shorten the limits; the defaults are 10 s to connect, 30 s of silence and 4 MiB.
void SetHttpTextLimits(HttpTextLimits limits);
