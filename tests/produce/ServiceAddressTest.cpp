/*
 * Runs PathOnHost over a table of addresses, all measured against one expected host, and checks
 * that an accepted address yields its path with the query while a refused one yields no value at
 * all. A last check leaves the expected host empty.
 */
#include "produce/ServiceAddress.h"

#include "platform/win/TextConversion.h"

#include <gtest/gtest.h>

namespace {

TEST(ServiceAddress, OnlyAPlainHttpsAddressOnTheExpectedHostGivesItsPath) {
    struct Case {
        const wchar_t* address;
        // No value means the address is refused; an accepted one gives at least a slash, as the
        // rows without a path show.
        std::optional<std::wstring> path;
    };
    const Case cases[] = {
        {L"https://files.vid.test/f/abc?t=1", L"/f/abc?t=1"},
        {L"https://FILES.vid.test/f", L"/f"},       // the host's letter case aside
        {L"https://files.vid.test:443/f", L"/f"},   // the default port written out
        {L"https://files.vid.test", L"/"},          // no path
        {L"https://files.vid.test?x=1", L"/?x=1"},  // a query straight after the host
        {L"https://files.vid.test/f#part", L"/f"},  // the fragment is not sent
        {L"http://files.vid.test/f", std::nullopt}, // not secure
        {L"https://files.vid.test:8443/f", std::nullopt},
        {L"https://user@files.vid.test/f", std::nullopt},
        {L"https://files.vid.test.evil.test/f", std::nullopt},
        {L"https://evil.test/files.vid.test/f", std::nullopt},
        {L"https://files.vid.test/f\r\nX: y", std::nullopt},
        {L"https://files.vid.test/a b", std::nullopt},
        {L"file:///etc/passwd", std::nullopt},
        {L"", std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(WideToUtf8(row.address));
        EXPECT_EQ(PathOnHost(row.address, L"files.vid.test"), row.path);
    }
    // The address itself is acceptable in the table above, so the empty host alone accounts for
    // the refusal.
    EXPECT_EQ(PathOnHost(L"https://files.vid.test/f", L""), std::nullopt) << "no host configured";
}

} // namespace
