/*
 * Runs a scripted HTTP or HTTPS server on the loopback address, and makes the certificates it
 * serves with. One thread accepts connections and starts a thread for each; that thread sets up
 * TLS or plain reading and writing, then handles requests in a loop. A request is parsed, matched
 * to the first fitting scripted answer, recorded, and answered or stalled as the script says. The
 * script, the records, the open sockets and the stop flag are shared under one mutex. Destruction
 * shuts the sockets and wakes the accept thread, then joins the threads before it frees anything
 * they use.
 */
#include "tests/produce/HttpsTestServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace rf::test {

namespace {

// The class keeps its OpenSSL objects as void*, which keeps OpenSSL out of the header; these two
// casts restore the types.
EVP_PKEY* Key(void* p) {
    return static_cast<EVP_PKEY*>(p);
}
X509* Cert(void* p) {
    return static_cast<X509*>(p);
}

bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts matter: std::tolower is undefined for negative values, which a plain
               // char above 127 can be.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    // The context lets computed values work: "hash" reads the subject's public key and
    // "keyid:always" the issuer's key identifier. Both must be in place before the call.
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (!extension)
        throw std::runtime_error("test certificate: extension " + value);
    // X509_add_ext stores a copy, so the extension made here still has to be freed.
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// Returns an unsigned certificate owned by the caller, who must still set the issuer, add
// extensions and then sign.
X509* NewCertificate(EVP_PKEY* key, const std::string& commonName, long serial) {
    X509* cert = X509_new();
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Validity starts an hour in the past, which tolerates a client clock that is slightly behind,
    // and ends in 7 days.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    return cert;
}

// Authorities and server certificates draw from the same counter, so serials differ within a run;
// the first is 1001.
long NextSerial() {
    static long serial = 1000;
    return ++serial;
}

// Loops until the whole string is written; false means the connection failed part way. Empty data
// succeeds without a call, as SSL_write with zero bytes would not.
bool SendAll(SSL* ssl, const std::string& data) {
    std::size_t at = 0;
    while (at < data.size()) {
        const int n = SSL_write(ssl, data.data() + at, static_cast<int>(data.size() - at));
        if (n <= 0)
            return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

// Owns both objects and frees them with the last shared_ptr. A copy of the struct would free them
// twice.
struct CTestCertificateAuthority::Issued {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    ~Issued() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

CTestCertificateAuthority::CTestCertificateAuthority(std::string commonName) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = NewCertificate(key, commonName, NextSerial());
    // Issuer and subject are the same name, which makes this a self-signed root.
    X509_set_issuer_name(cert, X509_get_subject_name(cert));
    AddExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    // Server certificates refer to this identifier through their authority key identifier, so the
    // root must carry it.
    AddExtension(cert, cert, NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers the names and extensions set above.
    X509_sign(cert, key, EVP_sha256());
    m_key = key;
    m_cert = cert;

    std::string pattern = (std::filesystem::temp_directory_path() / "rf-test-ca-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("test certificate authority: no temporary folder");
    m_folder = pattern;
    m_certificateFile = m_folder + "/ca.pem";
    FILE* file = std::fopen(m_certificateFile.c_str(), "w");
    if (!file)
        throw std::runtime_error("test certificate authority: cannot write " + m_certificateFile);
    // Just the certificate is written; the private key stays in memory.
    PEM_write_X509(file, cert);
    std::fclose(file);
}

CTestCertificateAuthority::~CTestCertificateAuthority() {
    X509_free(Cert(m_cert));
    EVP_PKEY_free(Key(m_key));
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::shared_ptr<CTestCertificateAuthority::Issued>
CTestCertificateAuthority::IssueServerCertificate(const std::vector<std::string>& hostNames) const {
    auto issued = std::make_shared<Issued>();
    issued->key = EVP_EC_gen("P-256");
    // The first host name doubles as the common name; an empty list gives "localhost" and no
    // alternative names.
    issued->cert =
        NewCertificate(issued->key, hostNames.empty() ? "localhost" : hostNames[0], NextSerial());
    X509_set_issuer_name(issued->cert, X509_get_subject_name(Cert(m_cert)));
    // Builds OpenSSL's list syntax: hosts a.test and b.test become "DNS:a.test,DNS:b.test".
    std::string names;
    for (const std::string& host : hostNames)
        names += (names.empty() ? "DNS:" : ",DNS:") + host;
    AddExtension(issued->cert, Cert(m_cert), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(issued->cert, Cert(m_cert), NID_key_usage, "critical,digitalSignature");
    AddExtension(issued->cert, Cert(m_cert), NID_ext_key_usage, "serverAuth");
    AddExtension(issued->cert, Cert(m_cert), NID_authority_key_identifier, "keyid:always");
    if (!names.empty())
        AddExtension(issued->cert, Cert(m_cert), NID_subject_alt_name, names);
    // Signed with the authority's key, not the new one, so clients that trust the PEM file accept
    // the chain.
    X509_sign(issued->cert, Key(m_key), EVP_sha256());
    return issued;
}

int UnusedLocalPort() {
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so bind lets the kernel choose a free one and getsockname reads it
    // back. The socket never listens.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (probe < 0 || bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("test server: no free port on 127.0.0.1");
    close(probe);
    return ntohs(address.sin_port);
}

std::optional<std::string> RecordedRequest::Header(const std::string& name) const {
    // The first match in arrival order wins. An absent header gives nullopt, while one without a
    // value gives an empty string.
    for (const auto& [key, value] : headers)
        if (SameNoCase(key, name))
            return value;
    return std::nullopt;
}

std::size_t RecordedRequest::HeaderCount(const std::string& name) const {
    return static_cast<std::size_t>(std::count_if(
        headers.begin(), headers.end(), [&](const auto& h) { return SameNoCase(h.first, name); }));
}

CHttpsTestServer::CHttpsTestServer(const CTestCertificateAuthority& authority,
                                   const std::vector<std::string>& hostNames)
    : m_certificate(authority.IssueServerCertificate(hostNames)) {
    // A client that gives up mid-answer must not end the test program.
    signal(SIGPIPE, SIG_IGN);
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    // The context takes its own references to the certificate and key; m_certificate is kept as
    // well, for PublicKeyHash.
    SSL_CTX_use_certificate(context, m_certificate->cert);
    SSL_CTX_use_PrivateKey(context, m_certificate->key);
    m_context = context;
    // Must come last, because it starts the thread that uses the members set above.
    Listen();
}

// Leaves m_context and m_certificate null; Serve takes the null context as the sign to talk
// without TLS.
CHttpsTestServer::CHttpsTestServer(PlainHttp) {
    signal(SIGPIPE, SIG_IGN);
    Listen();
}

void CHttpsTestServer::Listen() {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // 127.0.0.1 and nothing else
    address.sin_port = 0;
    if (m_listener < 0 ||
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listener, 16) != 0)
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    socklen_t length = sizeof address;
    // The kernel picked the port, so it is known only after bind.
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // The pipe must exist before the accept thread starts, since that thread polls it.
    if (pipe2(m_wake, O_CLOEXEC) != 0)
        throw std::runtime_error("test server: no wake pipe");
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

CHttpsTestServer::~CHttpsTestServer() {
    {
        // The flag and the shutdowns share one lock, so a new connection is either listed here and
        // shut down, or meets the flag in AcceptLoop. Sockets are shut down, not closed: that
        // wakes blocked reads while Serve keeps the job of closing. The lock must be gone before
        // the joins, as the threads need it to finish.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (int socket : m_openSockets)
            shutdown(socket, SHUT_RDWR);
    }
    const char wake = 1;
    [[maybe_unused]] const ssize_t ignored = write(m_wake[1], &wake, 1);
    // The accept thread is joined first, because it adds to m_connectionThreads; after that the
    // list can be walked without the lock.
    m_acceptThread.join();
    for (std::thread& thread : m_connectionThreads)
        thread.join();
    close(m_listener);
    close(m_wake[0]);
    close(m_wake[1]);
    SSL_CTX_free(static_cast<SSL_CTX*>(m_context));
}

void CHttpsTestServer::Script(ScriptedAnswer answer) {
    std::lock_guard lock(m_mutex);
    m_script.push_back(std::move(answer));
}

void CHttpsTestServer::DropScript() {
    std::lock_guard lock(m_mutex);
    m_script.clear();
}

// Serve reads this flag once, when a connection starts, so a change does not reach connections
// already past that point.
void CHttpsTestServer::StallHandshakes(bool stall) {
    std::lock_guard lock(m_mutex);
    m_stallHandshakes = stall;
}

std::vector<RecordedRequest> CHttpsTestServer::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::size_t CHttpsTestServer::ConnectionCount() const {
    std::lock_guard lock(m_mutex);
    return m_connections;
}

std::optional<ScriptedAnswer> CHttpsTestServer::NextAnswer(const std::string& target) {
    std::lock_guard lock(m_mutex);
    // The query is cut off before matching: "/upload?part=2" looks for "/upload". Without a "?"
    // the whole target is used.
    const std::string path = target.substr(0, target.find('?'));
    // Takes the first answer that fits and removes it. Answers for other paths are skipped and
    // keep their place for later requests.
    for (auto it = m_script.begin(); it != m_script.end(); ++it) {
        if (it->path.empty() || it->path == path) {
            ScriptedAnswer answer = std::move(*it);
            m_script.erase(it);
            return answer;
        }
    }
    return std::nullopt;
}

std::string CHttpsTestServer::PublicKeyHash() const {
    // A plain HTTP server has no certificate and returns an empty string.
    if (!m_certificate)
        return {};
    unsigned char* der = nullptr;
    // Given a null pointer, i2d_PUBKEY allocates the DER buffer itself, hence the OPENSSL_free
    // below.
    const int length = i2d_PUBKEY(m_certificate->key, &der);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(der, static_cast<std::size_t>(length), digest);
    OPENSSL_free(der);
    // The 32-byte digest becomes 44 base64 characters and a terminating zero, which fits in 64.
    unsigned char text[64] = {};
    EVP_EncodeBlock(text, digest, sizeof digest);
    return reinterpret_cast<const char*>(text);
}

// Takes the mutex, which is not recursive, so it must not be called with m_mutex held.
bool CHttpsTestServer::Stopping() const {
    std::lock_guard lock(m_mutex);
    return m_stopping;
}

void CHttpsTestServer::Record(const RecordedRequest& request) {
    std::lock_guard lock(m_mutex);
    m_requests.push_back(request);
}

void CHttpsTestServer::AcceptLoop() {
    for (;;) {
        // Waits without a timeout for a connection or the wake byte. The byte is never read out,
        // so the pipe stays readable.
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents)
            return;
        const int socket = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        // Held until the thread is stored. The new thread's first step in Serve is to take this
        // lock, so it cannot finish before its socket is listed.
        std::lock_guard lock(m_mutex);
        // A connection accepted just as the destructor began is missing from its shutdown pass, so
        // it is closed here and gets no thread.
        if (m_stopping) {
            close(socket);
            return;
        }
        ++m_connections;
        m_openSockets.push_back(socket);
        m_connectionThreads.emplace_back([this, socket] { Serve(socket); });
    }
}

void CHttpsTestServer::Serve(int socket) {
    bool stall = false;
    {
        std::lock_guard lock(m_mutex);
        stall = m_stallHandshakes;
    }
    if (stall) {
        // Hold the connection open, silent, until the peer gives up or the server stops.
        char byte;
        while (recv(socket, &byte, 1, 0) > 0) {
        }
    } else if (!m_context) {
        // Converse sees just a read and a write function, so the same request handling serves
        // plain sockets and TLS.
        Converse([socket](char* chunk,
                          int size) { return static_cast<int>(recv(socket, chunk, size, 0)); },
                 [socket](const std::string& data) {
                     std::size_t at = 0;
                     while (at < data.size()) {
                         const ssize_t n =
                             send(socket, data.data() + at, data.size() - at, MSG_NOSIGNAL);
                         if (n <= 0)
                             return false;
                         at += static_cast<std::size_t>(n);
                     }
                     return true;
                 });
    } else if (SSL* ssl = SSL_new(static_cast<SSL_CTX*>(m_context))) {
        SSL_set_fd(ssl, socket);
        // A client that rejects the certificate fails here: its connection is counted, but no
        // request is recorded.
        if (SSL_accept(ssl) == 1) {
            Converse([ssl](char* chunk, int size) { return SSL_read(ssl, chunk, size); },
                     [ssl](const std::string& data) { return SendAll(ssl, data); });
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
    }
    // Closing and unlisting happen under one lock. Otherwise the destructor could shut down a
    // descriptor number that had already been reused.
    std::lock_guard lock(m_mutex);
    shutdown(socket, SHUT_RDWR);
    close(socket);
    m_openSockets.erase(std::remove(m_openSockets.begin(), m_openSockets.end(), socket),
                        m_openSockets.end());
}

void CHttpsTestServer::Converse(const std::function<int(char*, int)>& read,
                                const std::function<bool(const std::string&)>& write) {
    // Holds bytes read but not yet used. It outlives a single request, since one read may bring
    // headers, body and the start of the next request.
    std::string buffer;
    char chunk[16384];
    // Adds one read to the buffer; false means the peer closed, the read failed or the server shut
    // the socket.
    auto fill = [&]() {
        const int n = read(chunk, static_cast<int>(sizeof chunk));
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    };
    bool open = true;
    while (open) {
        std::size_t headerEnd;
        while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos)
            if (!fill()) {
                open = false;
                break;
            }
        if (!open)
            break;
        RecordedRequest request;
        const std::string head = buffer.substr(0, headerEnd);
        // Drops the headers and the blank line; what remains is the start of the body.
        buffer.erase(0, headerEnd + 4);
        std::size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        // Splits at the first and last space: "GET /a?b=1 HTTP/1.1" has them at 3 and 10, so the
        // target is the 6 characters from 4.
        const std::size_t a = requestLine.find(' ');
        const std::size_t b = requestLine.rfind(' ');
        request.method = requestLine.substr(0, a);
        request.target = requestLine.substr(a + 1, b - a - 1);
        request.version = requestLine.substr(b + 1);
        while (lineEnd != std::string::npos) {
            const std::size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            // On the last line lineEnd is npos; the huge length is clipped to the end of head, and
            // the loop then stops.
            const std::string line = head.substr(start, lineEnd - start);
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            std::string value = line.substr(colon + 1);
            // Strips leading spaces; for a value of nothing but spaces the search gives npos and
            // the whole value is erased.
            value.erase(0, value.find_first_not_of(' '));
            request.headers.emplace_back(line.substr(0, colon), value);
        }
        const std::size_t length =
            std::strtoull(request.Header("Content-Length").value_or("0").c_str(), nullptr, 10);
        // The answer is taken before the body is read, because its action decides how much of the
        // body to read. The 404 fallback reads it in full.
        ScriptedAnswer answer = NextAnswer(request.target).value_or(Reply(404, "Not Found"));
        if (answer.action == ScriptedAnswer::Action::DropAfterHeaders) {
            while (buffer.size() < answer.dropAfterBodyBytes && fill()) {
            }
            // A read can bring more than was asked for, so the recorded body is cut to the
            // scripted size.
            request.body = buffer.substr(0, answer.dropAfterBodyBytes);
            Record(request);
            break;
        }
        using Action = ScriptedAnswer::Action;
        if (answer.action == Action::StallReadingBody) {
            Record(request);
            // Nothing reads the socket here, so its shutdown would go unnoticed; the stop flag has
            // to be polled instead.
            while (!Stopping())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            break;
        }
        const bool stalls =
            answer.action == Action::StallAfterRequest || answer.action == Action::InterimOnly ||
            answer.action == Action::MalformedHeader || answer.action == Action::StallInBody;
        // AnswerEarly skips this step, so its request is recorded with an empty body.
        if (answer.action == Action::Answer || stalls) {
            while (buffer.size() < length && fill()) {
            }
            request.body = buffer.substr(0, length);
            // The peer may leave before sending the promised length, so the erase is limited to
            // what arrived.
            buffer.erase(0, std::min(length, buffer.size()));
        }
        // Recorded before any answer goes out, so a client that has its response can already find
        // the request in Requests().
        Record(request);
        if (stalls) {
            if (answer.action == Action::InterimOnly) {
                // The write fails once the peer is gone, which ends the loop without waiting for
                // the server to stop.
                while (!Stopping() && write("HTTP/1.1 100 Continue\r\n\r\n"))
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                break;
            }
            if (answer.action == Action::MalformedHeader)
                write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nno name on this line\r\n");
            if (answer.action == Action::StallInBody)
                write("HTTP/1.1 200 OK\r\nContent-Length: " +
                      std::to_string(answer.body.size() + 100) + "\r\n\r\n" + answer.body);
            // Silent until the peer leaves (or the server stops and shuts the socket).
            while (fill()) {
            }
            break;
        }
        // This sleep is not cut short when the server stops, so the destructor waits for the rest
        // of the delay.
        if (answer.delay.count() > 0)
            std::this_thread::sleep_for(answer.delay);
        if (answer.gate && !answer.gate->WaitOpen([this] { return Stopping(); }))
            break;
        std::string response =
            "HTTP/1.1 " + std::to_string(answer.status) + " " + answer.reason + "\r\n";
        for (const auto& [name, value] : answer.headers)
            response += name + ": " + value + "\r\n";
        // Added to each answer from the body's real size, so scripted headers need not carry it.
        response += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
        if (answer.action == ScriptedAnswer::Action::AnswerEarly)
            response += "Connection: close\r\n";
        response += "\r\n" + answer.body;
        // After an early answer the unread body may still be arriving, and another round would
        // parse it as a new request, so the connection ends here.
        if (!write(response) || answer.action == ScriptedAnswer::Action::AnswerEarly)
            break;
    }
}

} // namespace rf::test
