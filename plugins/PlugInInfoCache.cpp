/*
 * Turns a plug-in's identity, flags and copied information into a registry record and back.
 * Building writes a header block and, if the information is valid, its block and one block per
 * entry; parsing checks the header against the file first and reads on only after a match. The
 * append and parse functions must keep the same field order, since nothing in a block names its
 * fields. Decoder formats end with a metadata list that other kinds lack.
 */
#include "plugins/PlugInInfoCache.h"

#include "imaging/ByteStream.h"
#include "plugins/PlugIn.h"

#include <cstring>

namespace {

// Ordinal 2, flags 2, file size 4, file time 8 and version 2 bytes make 18, not counting the
// block's length word.
constexpr std::size_t kHeaderBytes = 18;
constexpr std::uint64_t kRecordCapacity = 1024;
constexpr std::uint64_t kEntryCapacity = 256;

// Joins the two halves into one number that can be stored and compared at once: high 1 and low 5
// give 0x100000005.
std::uint64_t FileTimeValue(FILETIME time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

void AppendFormatFields(CByteWriter& writer, const ImageFormatCopy& format, bool decoder) {
    writer.AppendValue(format.flags);
    writer.AppendValue(format.formatCode);
    writer.Append(format.name, sizeof format.name);
    writer.Append(format.shortName, sizeof format.shortName);
    for (const std::string& extension : format.extensions)
        writer.AppendString(extension.c_str());
    // An empty string closes the extension list, which is how the parser knows where the fixed
    // fields resume.
    writer.AppendValue(std::uint8_t{0});
    writer.Append(format.text8, sizeof format.text8);
    writer.AppendValue(format.value0);
    writer.AppendValue(format.value1);
    writer.AppendString(format.text.c_str());
    if (!decoder)
        return;
    const auto count = static_cast<std::int32_t>(format.metadata.size());
    writer.AppendValue(count);
    if (count > 0)
        writer.Append(format.metadata.data(), format.metadata.size() * sizeof(MetadataRecord));
}

// Reads one fixed field; a block too short for it leaves it zero and ends the fixed part.
class CEntryParser {
public:
    CEntryParser(const std::vector<std::uint8_t>& block) : m_reader(block.data(), block.size()) {}

    void Fixed(void* destination, std::size_t size) {
        std::memset(destination, 0, size);
        // Once one field fails to fit, m_ended stays set, so each later field is left zero even if
        // it would have fitted.
        if (!m_ended && !m_reader.Read(destination, size))
            m_ended = true;
    }
    // A multi-string or a text: absent at the block's end; false when it has no zero inside.
    bool Strings(std::vector<std::string>& out, bool multi) {
        if (m_ended || m_reader.Remaining() == 0) {
            m_ended = true;
            return true;
        }
        // A list reads until an empty string, so "a", "b", "" yields two entries; a single text
        // returns after the first string, even an empty one.
        for (;;) {
            std::unique_ptr<char[]> text = m_reader.ReadString();
            if (!text)
                return false;
            if (text[0] == '\0' && multi)
                return true;
            out.emplace_back(text.get());
            if (!multi)
                return true;
        }
    }
    bool Metadata(std::vector<MetadataRecord>& out) {
        std::int32_t count = 0;
        Fixed(&count, sizeof count);
        if (count <= 0)
            return true;
        // Dividing the bytes left avoids an overflowing product and bounds the resize: with 100
        // bytes left and records of, say, 24 bytes, 4 fit and a count of 5 is refused.
        if (m_reader.Remaining() / sizeof(MetadataRecord) < static_cast<std::uint64_t>(count))
            return false;
        out.resize(static_cast<std::size_t>(count));
        return m_reader.Read(out.data(), out.size() * sizeof(MetadataRecord));
    }

private:
    CByteReader m_reader;
    bool m_ended = false;
};

bool ParseFormat(const std::vector<std::uint8_t>& block, bool decoder, ImageFormatCopy& format) {
    CEntryParser parser(block);
    parser.Fixed(&format.flags, sizeof format.flags);
    parser.Fixed(&format.formatCode, sizeof format.formatCode);
    parser.Fixed(format.name, sizeof format.name);
    parser.Fixed(format.shortName, sizeof format.shortName);
    if (!parser.Strings(format.extensions, true))
        return false;
    parser.Fixed(format.text8, sizeof format.text8);
    parser.Fixed(&format.value0, sizeof format.value0);
    parser.Fixed(&format.value1, sizeof format.value1);
    std::vector<std::string> text;
    if (!parser.Strings(text, false))
        return false;
    if (!text.empty())
        format.text = text.front();
    return !decoder || parser.Metadata(format.metadata);
}

// Gives the entry size for layouts whose entries have one fixed length; Format and PaneItem get 0
// because their buffers are sized from the block's length word.
std::size_t FlatEntrySize(PlugInEntryLayout layout) {
    switch (layout) {
    case PlugInEntryLayout::Command:
        return kCommandEntryBytes;
    case PlugInEntryLayout::Camera:
        return kCameraEntryBytes;
    case PlugInEntryLayout::Encoder:
        return kEncoderEntryBytes;
    default:
        return 0;
    }
}

// Takes the number of entries from the information header, so that must already be read and
// info.pane set. A zero or negative count reads nothing; a failure leaves the entries read so far
// in info, which the caller then drops.
bool ReadEntries(CByteReader& reader, const PlugIn& plugIn, CPlugInInfoCopy& info) {
    const PlugInEntryLayout layout = plugIn.Kind().layout;
    const int count = info.EntryCount();
    for (int i = 0; i < count; ++i) {
        if (layout == PlugInEntryLayout::Format) {
            if (reader.Remaining() < 2)
                return false;
            // PeekWord only looks at the length to size the buffer; ReadBlock then reads that same
            // word along with the bytes.
            std::vector<std::uint8_t> block(reader.PeekWord());
            if (!reader.ReadBlock(block.data(), block.size()))
                return false;
            ImageFormatCopy format;
            if (!ParseFormat(block, plugIn.Kind().bit == kDecoderKind, format))
                return false;
            info.formats.push_back(std::move(format));
        } else if (layout == PlugInEntryLayout::PaneItem) {
            std::vector<std::uint8_t> item(reader.PeekWord());
            if (!reader.ReadBlock(item.data(), item.size()))
                return false;
            info.blocks.push_back(std::move(item));
        } else {
            std::vector<std::uint8_t> entry(FlatEntrySize(layout), 0);
            if (!reader.ReadBlock(entry.data(), entry.size()))
                return false;
            info.blocks.push_back(std::move(entry));
        }
    }
    return true;
}

} // namespace

std::vector<std::uint8_t> BuildInfoCacheRecord(const PlugIn& plugIn) {
    CByteWriter writer(kRecordCapacity);
    CByteWriter header(kHeaderBytes);
    header.AppendValue(plugIn.GetOrdinal());
    header.AppendValue(plugIn.GetFlags());
    header.AppendValue(static_cast<std::uint32_t>(plugIn.GetFileSize()));
    header.AppendValue(FileTimeValue(plugIn.GetFileTime()));
    header.AppendValue(plugIn.Kind().cacheVersion);
    writer.AppendBlock(header.Data(), header.Size());

    const auto info = plugIn.GetInfo();
    // Without valid information the record ends after the header; the parser accepts that by
    // testing the same flag.
    if ((plugIn.GetFlags() & PlugIn::kInfoValid) != 0 && info) {
        writer.AppendBlock(info->header.data(), info->HeaderSize());
        const bool decoder = plugIn.Kind().bit == kDecoderKind;
        switch (plugIn.Kind().layout) {
        case PlugInEntryLayout::Format:
            for (const ImageFormatCopy& format : info->formats) {
                CByteWriter entry(kEntryCapacity);
                AppendFormatFields(entry, format, decoder);
                writer.AppendBlock(entry.Data(), entry.Size());
            }
            break;
        default:
            for (const auto& block : info->blocks)
                writer.AppendBlock(block.data(), block.size());
            break;
        }
    }
    return std::vector<std::uint8_t>(writer.Data(), writer.Data() + writer.Size());
}

InfoCacheReadResult ParseInfoCacheRecord(const PlugIn& plugIn, const BYTE* data, DWORD size,
                                         InfoCacheHeader& header,
                                         std::shared_ptr<CPlugInInfoCopy>& info) {
    CByteReader reader(data, size);
    std::uint8_t bytes[kHeaderBytes] = {};
    if (!reader.ReadBlock(bytes, sizeof bytes))
        return InfoCacheReadResult::NoHeader;
    std::memcpy(&header.ordinal, bytes + 0, 2);
    std::memcpy(&header.flags, bytes + 2, 2);
    std::memcpy(&header.fileSize, bytes + 4, 4);
    std::memcpy(&header.fileTime, bytes + 8, 8);
    std::memcpy(&header.version, bytes + 16, 2);
    // A record of a newer version still passes: with a cacheVersion of 3, a stored 2 is stale
    // while 3 and 4 are read. On a stale record the header is already filled, and info is left as
    // the caller had it.
    if (header.fileSize != plugIn.GetFileSize() ||
        header.fileTime != FileTimeValue(plugIn.GetFileTime()) ||
        header.version < plugIn.Kind().cacheVersion)
        return InfoCacheReadResult::Stale;
    info.reset();
    if ((header.flags & PlugIn::kInfoValid) == 0)
        return InfoCacheReadResult::Valid;
    auto copy = std::make_shared<CPlugInInfoCopy>();
    // Must be set before ReadEntries, because EntryCount picks its offset by it.
    copy->pane = plugIn.Kind().layout == PlugInEntryLayout::PaneItem;
    if (!reader.ReadBlock(copy->header.data(), copy->HeaderSize()) ||
        !ReadEntries(reader, plugIn, *copy))
        return InfoCacheReadResult::Broken;
    // Handed over only after the whole copy has been read, so a broken record leaves info null.
    info = std::move(copy);
    return InfoCacheReadResult::Valid;
}
