// Test hook: while one lives, every request started goes to 127.0.0.1 on the given port instead
// of host:port, trusts the given CA file besides none other, and bypasses any proxy. Addresses
// keep their host and port 443, and "Host" stays the configured host, so certificates are still
// checked against the names the program configured. Nothing else reaches another address.
#pragma once

#include <functional>
#include <optional>
#include <string>

class CInternetConnectionOverride {
public:
    CInternetConnectionOverride(std::string caFile, int localPort);
    ~CInternetConnectionOverride();
    CInternetConnectionOverride(const CInternetConnectionOverride&) = delete;
    CInternetConnectionOverride& operator=(const CInternetConnectionOverride&) = delete;

    // libcurl's header trace of the requests, one line at a time, with every "Authorization"
    // line left out. Off unless set.
    void SetTrace(std::function<void(const std::string& line)> trace);
};

namespace rf::net::detail {

struct ConnectionOverride {
    std::string caFile;
    int localPort = 0;
    std::function<void(const std::string&)> trace;
};
// A copy of the override in force, or nothing. Read when a request starts.
std::optional<ConnectionOverride> CurrentConnectionOverride();

} // namespace rf::net::detail
