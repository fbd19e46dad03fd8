// One update notice of the message centre's update file, as the client reads and writes it.
#pragma once

#include <cstdint>
#include <string>

enum UpdateStatus : std::int32_t {
    NotApplicable = 0, // not installed here, or the installed build is not older
    New = 1,
    RemindLater = 2,
    Ignored = 3,
};

struct UpdateRecord {
    std::wstring pid; // the product the notice is for
    std::wstring id;  // the notice; also its entry's name in the product's folder
    std::wstring downloadUrl;
    std::wstring url;
    std::wstring contentUrl;
    std::wstring date;
    std::wstring version; // the offered build, decimal
    std::wstring title;
    std::int32_t status = NotApplicable;
    std::wstring changeLogUrl;
    std::int64_t reminder = 0; // seconds since 1970 from which a postponed notice is due again

    bool operator==(const UpdateRecord&) const = default;
};
