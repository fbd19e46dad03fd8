// A local HTTPS server for the upload and sign-in tests: it listens on 127.0.0.1 only, on a free
// port, with a certificate from a throw-away authority the test makes; it records every request
// and answers from a script. Paired with CInternetConnectionOverride, the program's requests to
// its configured hosts on port 443 land here.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace rf::test {

// A certificate authority made for one test run, with its certificate written to a PEM file.
class CTestCertificateAuthority {
public:
    explicit CTestCertificateAuthority(std::string commonName = "Reelforge Test Authority");
    ~CTestCertificateAuthority();
    CTestCertificateAuthority(const CTestCertificateAuthority&) = delete;
    CTestCertificateAuthority& operator=(const CTestCertificateAuthority&) = delete;

    // The authority's certificate as a PEM file (removed with the authority).
    const std::string& CertificateFile() const { return m_certificateFile; }

    struct Issued; // a key and certificate, OpenSSL objects
    // A server certificate for these DNS names, signed by this authority.
    std::shared_ptr<Issued> IssueServerCertificate(const std::vector<std::string>& hostNames) const;

private:
    void* m_key = nullptr;  // EVP_PKEY
    void* m_cert = nullptr; // X509
    std::string m_folder;
    std::string m_certificateFile;
};

struct RecordedRequest {
    std::string method;
    std::string target; // path and query, as sent
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers; // in order, as sent
    std::string body;

    // The value of the first header of that name (case-insensitive).
    std::optional<std::string> Header(const std::string& name) const;
    // Every header of that name.
    std::size_t HeaderCount(const std::string& name) const;
};

// Holds a scripted answer back until the test opens it: a condition the test has seen instead
// of a fixed delay. An answer still held when its server stops is never sent.
class CAnswerGate {
public:
    void Open() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }
    // True once open; false when `stopping` (asked every 20 ms) says so first, or after `limit`.
    bool WaitOpen(const std::function<bool()>& stopping,
                  std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        std::unique_lock lock(m_mutex);
        while (!m_open && !stopping() && std::chrono::steady_clock::now() < end)
            m_opened.wait_for(lock, std::chrono::milliseconds(20));
        return m_open;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

// One scripted answer, used by the next request in arrival order (that asks for its path, when
// it names one).
struct ScriptedAnswer {
    enum class Action {
        Answer,           // read the whole request, then answer
        AnswerEarly,      // answer right after the request's headers, without reading the body,
                          // and close the connection
        DropAfterHeaders, // close the connection after the headers (plus dropAfterBodyBytes)
        // Read the whole request, then stall until the peer leaves or the server stops:
        StallAfterRequest, // saying nothing
        InterimOnly,       // sending only "100 Continue" answers, one every 100 ms
        MalformedHeader,   // after a status line and a header line without a name
        StallInBody,       // after the headers and the body, 100 bytes short of its length
        // Read the request's headers, then neither read nor answer until the server stops.
        StallReadingBody,
    };
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    Action action = Action::Answer;
    std::size_t dropAfterBodyBytes = 0;
    std::chrono::milliseconds delay{0}; // before answering
    std::string path;                   // empty: any request; else the target up to its "?"
    std::shared_ptr<CAnswerGate> gate;  // when set, opened before answering (after the delay)
};

// An answer with these values and the default rest.
inline ScriptedAnswer Reply(int status, std::string reason, std::string body = {},
                            ScriptedAnswer::Action action = ScriptedAnswer::Action::Answer) {
    ScriptedAnswer answer;
    answer.status = status;
    answer.reason = std::move(reason);
    answer.body = std::move(body);
    answer.action = action;
    return answer;
}

// A port on 127.0.0.1 that was free a moment ago and has no listener: connections to it are
// refused.
int UnusedLocalPort();

class CHttpsTestServer {
public:
    // Serves with a certificate of `authority` for `hostNames`.
    CHttpsTestServer(const CTestCertificateAuthority& authority,
                     const std::vector<std::string>& hostNames);
    // Serves plain HTTP, without TLS.
    struct PlainHttp {};
    explicit CHttpsTestServer(PlainHttp);
    ~CHttpsTestServer();
    CHttpsTestServer(const CHttpsTestServer&) = delete;
    CHttpsTestServer& operator=(const CHttpsTestServer&) = delete;

    int Port() const { return m_port; }

    // Appends answers to the script. A request that finds no answer for it gets 404.
    void Script(ScriptedAnswer answer);
    // Forgets the answers no request took.
    void DropScript();
    // Accept connections but never take part in a TLS handshake.
    void StallHandshakes(bool stall);

    // What arrived so far, in order (a request cut short holds what was read of it).
    std::vector<RecordedRequest> Requests() const;
    std::size_t ConnectionCount() const;

    // The base64 SHA-256 of the server certificate's public key, for clients that are told to
    // trust one key instead of an authority file (an embedded browser).
    std::string PublicKeyHash() const;

private:
    struct Connection;
    void Listen();
    void AcceptLoop();
    void Serve(int socket);
    // The exchanges of one connection over its reader and writer.
    void Converse(const std::function<int(char*, int)>& read,
                  const std::function<bool(const std::string&)>& write);
    std::optional<ScriptedAnswer> NextAnswer(const std::string& target);
    void Record(const RecordedRequest& request);
    bool Stopping() const;

    std::shared_ptr<CTestCertificateAuthority::Issued> m_certificate;
    void* m_context = nullptr; // SSL_CTX
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::thread m_acceptThread;

    mutable std::mutex m_mutex;
    std::deque<ScriptedAnswer> m_script;
    std::vector<RecordedRequest> m_requests;
    bool m_stallHandshakes = false;
    bool m_stopping = false;
    std::size_t m_connections = 0;
    std::vector<int> m_openSockets;
    std::vector<std::thread> m_connectionThreads;
};

} // namespace rf::test
