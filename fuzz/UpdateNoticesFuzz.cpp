// The notices client's outside input: the message centre's update file, read, written and read
// back (every file written from records read must read back into the same records), and the
// change log a server's reply gives. The first byte picks which; for a reply the next two bytes
// are its status, the next its type's length, then the type and the body.
#include "notices/UpdateCheck.h"
#include "notices/UpdateSerializer.h"
#include "notices/UpdateText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

void UpdateFile(const std::string& bytes) {
    std::istringstream in(bytes);
    std::vector<UpdateRecord> records;
    XmlUpdateSerializer serializer;
    if (!serializer.Read(in, records))
        return;
    std::ostringstream out;
    serializer.Write(records, out);
    std::istringstream again(out.str());
    std::vector<UpdateRecord> reread;
    if (!serializer.Read(again, reread) || reread != records)
        std::abort();
}

void ChangeLogReply(const std::string& bytes) {
    if (bytes.size() < 3)
        return;
    HttpTextReply reply;
    reply.status = static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8;
    const std::size_t typeLength =
        std::min<std::size_t>(static_cast<unsigned char>(bytes[2]), bytes.size() - 3);
    reply.contentType = bytes.substr(3, typeLength);
    const std::wstring text = FromUtf8String(std::string_view(bytes).substr(3 + typeLength));
    const std::wstring shown = ChangeLogText(/*fetched=*/true, reply, text, L"unavailable");
    if (shown != text && shown != L"unavailable")
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1)
        ChangeLogReply(bytes);
    else
        UpdateFile(bytes);
    return 0;
}
