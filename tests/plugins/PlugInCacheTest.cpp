/*
 * Pins down the binary record in which a plug-in's details are cached, and the rules for taking it
 * back. A record is a run of blocks, each led by a 16-bit length: a header, then an information
 * block, then one block per entry. The Put helpers build the expected bytes by hand, independent
 * of the writer being tested. Tests then either compare them with what WriteInfoCache stored, or
 * store them and see what ReadInfoCache accepts. Both directions go through the manager's cache
 * key for the kind, with the plug-in's path as value name.
 */
#include "imaging/ByteStream.h"
#include "platform/win/DebugOutput.h"
#include "plugins/PlugInInfoCache.h"
#include "tests/plugins/PlugInTestSupport.h"

#include <cstring>

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put(Bytes& out, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}
// Copies the value as it lies in memory, so the width comes from T. Callers name T where a literal
// would otherwise give an int and shift every later field.
template <typename T>
void PutValue(Bytes& out, T value) {
    Put(out, &value, sizeof value);
}
// The length does not count its own two bytes. It is cut to 16 bits, so a block must stay below
// 65536 bytes.
void PutBlock(Bytes& out, const Bytes& block) {
    PutValue(out, static_cast<std::uint16_t>(block.size()));
    Put(out, block.data(), block.size());
}
// Pads the text with zeros to a fixed width. The text must not be longer than size, since the copy
// goes by its own length.
void PutField(Bytes& out, const char* text, std::size_t size) {
    Bytes field(size, 0);
    std::memcpy(field.data(), text, std::strlen(text));
    Put(out, field.data(), size);
}

class PlugInCacheTest : public PlugInTest {
protected:
    void SetUp() override {
        PlugInTest::SetUp();
        Start({});
    }
    CFallbackRegKey& Key(unsigned kind) { return *m_manager->CacheKey(kind); }
    // Gives an empty vector when the key has no value for the path, so a missing record shows up
    // as a plain mismatch.
    Bytes Stored(const PlugIn& plugIn, unsigned kind) {
        DWORD size = 0;
        const auto data = Key(kind).QueryValueAlloc(plugIn.GetPath().c_str(), &size);
        return data ? Bytes(data.get(), data.get() + size) : Bytes();
    }
    // A failed ASSERT leaves this helper only; the calling test runs on and fails at its next
    // check.
    void Store(const PlugIn& plugIn, unsigned kind, const Bytes& bytes) {
        ASSERT_EQ(Key(kind).SetBinary(plugIn.GetPath().c_str(), bytes.data(),
                                      static_cast<DWORD>(bytes.size())),
                  0);
    }
    // Every byte differs, so a swapped word or a wrong byte order shows in the expected records.
    static constexpr FILETIME kTime = {0x89ABCDEF, 0x01234567};
};

TEST(ByteStreamBlocks, BlocksAndWords) {
    CByteWriter writer(4);
    EXPECT_TRUE(writer.AppendBlock("abc", 3));
    EXPECT_TRUE(writer.AppendBlock(nullptr, 0));
    // One more than a 16-bit length can say. The refused block leaves nothing behind: the bytes
    // below hold just the first two.
    EXPECT_FALSE(writer.AppendBlock("x", 65536));
    const Bytes expected = {3, 0, 'a', 'b', 'c', 0, 0};
    ASSERT_EQ(Bytes(writer.Data(), writer.Data() + writer.Size()), expected);

    CByteReader reader(writer.Data(), writer.Size());
    EXPECT_EQ(reader.PeekWord(), 3);
    char two[2] = {};
    std::uint16_t length = 0;
    EXPECT_TRUE(reader.ReadBlock(two, 2, &length)); // copies two, moves past three
    EXPECT_EQ(length, 3);
    EXPECT_EQ(std::string(two, 2), "ab");
    EXPECT_TRUE(reader.ReadBlock(two, 2));
    EXPECT_EQ(reader.Remaining(), 0u);
    // A peek at the end gives 0, the same as the length of an empty block; Remaining tells the two
    // apart.
    EXPECT_EQ(reader.PeekWord(), 0);
    EXPECT_FALSE(reader.ReadBlock(two, 2));

    // The length promises five bytes but two follow. The failed read also gives back the length
    // word, so all four bytes remain.
    const BYTE cut[] = {5, 0, 1, 2};
    CByteReader short_(cut, sizeof cut);
    EXPECT_FALSE(short_.ReadBlock(two, 2));
    EXPECT_EQ(short_.Remaining(), 4u); // not moved
}

TEST_F(PlugInCacheTest, TheHeaderBlockByteForByte) {
    ID_PlugIn decoder(*m_manager);
    decoder.SetFile(L"/x/ID_A.apl", 0x04030201, kTime);
    decoder.SetOrdinal(0x8000);
    decoder.SetFlags(15);
    // The length 0x12 is 18: ordinal 2, flags 2, file size 4, time 8 and record version 2. The
    // ordinal 0x8000 is stored as 00 80, and the last word, 0xC8, is the decoder's version 200.
    const Bytes expected = {0x12, 0x00, 0x00, 0x80, 0x0F, 0x00, 0x01, 0x02, 0x03, 0x04,
                            0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01, 0xC8, 0x00};
    EXPECT_EQ(BuildInfoCacheRecord(decoder), expected); // no information held: header only
    CX_PlugIn command(*m_manager);
    command.SetFile(L"/x/CX_A.apl", 0, {});
    const Bytes record = BuildInfoCacheRecord(command);
    // Two length bytes and 18 header bytes. The version is the last word, at offset 18, and is 100
    // for a command where a decoder has 200.
    ASSERT_EQ(record.size(), 20u);
    EXPECT_EQ(record[18], 100);
    EXPECT_EQ(record[19], 0);
}

TEST_F(PlugInCacheTest, ADecoderRecordByteForByteAndBack) {
    ID_PlugIn decoder(*m_manager);
    decoder.SetFile(Install("std"), 1234, kTime);
    // Loading comes before writing, because the information and the flags in the record come from
    // the module. The flags 3 expected below were never set by hand.
    ASSERT_EQ(decoder.Load(), PlugIn::kLoaded);
    decoder.SetOrdinal(2);
    ASSERT_TRUE(decoder.WriteInfoCache(Key(kDecoderKind)));

    Bytes expected;
    Bytes header;
    PutValue<std::uint16_t>(header, 2);
    PutValue<std::uint16_t>(header, 3);
    PutValue<std::uint32_t>(header, 1234);
    PutValue<std::uint32_t>(header, kTime.dwLowDateTime);
    PutValue<std::uint32_t>(header, kTime.dwHighDateTime);
    PutValue<std::uint16_t>(header, 200);
    PutBlock(expected, header);
    // 4 + 4 + 40 + 4 + 4 = 56 bytes. The last value is the number of entry blocks that follow,
    // here 2.
    Bytes info;
    PutValue<std::uint32_t>(info, 0x11223344);
    PutValue<std::uint32_t>(info, 0x55667788);
    PutField(info, "Test decoder", 40);
    PutValue<std::int32_t>(info, 3);
    PutValue<std::int32_t>(info, 2);
    PutBlock(expected, info);
    // Builds one decoder entry: fixed fields first, then the extension list, the 8-byte text, two
    // values, a zero-terminated text and the counted 16-byte metadata records. The metadata
    // argument can be 2 at most, as the table below has two rows.
    const auto entry = [](const char* code, const char* name, const char* shortName,
                          const Bytes& extensions, const char* text, int metadata) {
        Bytes block;
        PutValue<std::uint32_t>(block, 0);
        Put(block, code, 4);
        PutField(block, name, 40);
        PutField(block, shortName, 8);
        Put(block, extensions.data(), extensions.size());
        PutField(block, "txt8", 8);
        PutValue<std::uint32_t>(block, 7);
        PutValue<std::uint32_t>(block, 9);
        Put(block, text, std::strlen(text) + 1);
        PutValue<std::int32_t>(block, metadata);
        const std::uint8_t records[2][16] = {{1, 2, 3}, {4, 5, 6}};
        Put(block, records, 16 * static_cast<std::size_t>(metadata));
        return block;
    };
    // Each extension ends with a zero and one more zero ends the list, hence the two zeros after
    // "jpeg".
    PutBlock(expected, entry("JPEG", "JPEG image", "jpeg",
                             {'j', 'p', 'g', 0, 'j', 'p', 'e', 'g', 0, 0}, "jfif", 2));
    PutBlock(expected, entry("PNG ", "PNG image", "png", {'p', 'n', 'g', 0, 0}, "", 0));
    EXPECT_EQ(Stored(decoder, kDecoderKind), expected);

    // A second object of the same file takes it all without loading the module.
    ID_PlugIn again(*m_manager);
    again.SetFile(decoder.GetPath(), 1234, kTime);
    CDebugOutputCapture capture;
    ASSERT_TRUE(again.ReadInfoCache(Key(kDecoderKind)));
    // Loading writes a diagnostic line, so an empty capture shows that the module stayed unloaded.
    EXPECT_EQ(capture.Text(), L"");
    EXPECT_EQ(again.GetModule(), nullptr);
    EXPECT_EQ(again.GetOrdinal(), 2);
    EXPECT_EQ(again.GetFlags(), 3);
    const auto copy = again.GetInfo();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Name(), "Test decoder");
    ASSERT_EQ(copy->formats.size(), 2u);
    EXPECT_EQ(copy->formats[0].extensions, (std::vector<std::string>{"jpg", "jpeg"}));
    EXPECT_EQ(copy->formats[0].text, "jfif");
    EXPECT_EQ(copy->formats[0].metadata.size(), 2u);
    EXPECT_EQ(copy->formats[0].metadata[1].bytes[0], 4);
    EXPECT_EQ(copy->formats[1].text, "");
    // Building the record anew from what was read gives the same bytes, so no field is lost on the
    // way.
    EXPECT_EQ(BuildInfoCacheRecord(again), expected);
}

TEST_F(PlugInCacheTest, StaleRecordsStillGiveTheirOrdinal) {
    ID_PlugIn decoder(*m_manager);
    decoder.SetFile(L"/x/ID_A.apl", 10, kTime);
    decoder.SetOrdinal(7);
    decoder.SetFlags(PlugIn::kEnabled);
    ASSERT_TRUE(decoder.WriteInfoCache(Key(kDecoderKind)));
    struct Case {
        const char* name;
        DWORD size;
        FILETIME time;
        bool valid;
    };
    // Size and time must both match the file for the record to count as valid. One step in the low
    // half of the time is enough to make it stale.
    const Case cases[] = {
        {"same file", 10, kTime, true},
        {"other size", 11, kTime, false},
        {"other time", 10, {kTime.dwLowDateTime + 1, kTime.dwHighDateTime}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ID_PlugIn reader(*m_manager);
        reader.SetFile(L"/x/ID_A.apl", c.size, c.time);
        // These differ from the stored flags, so the check below can tell whether the record
        // replaced them. A stale record gives its ordinal but leaves the flags alone.
        reader.SetFlags(PlugIn::kEnabled | PlugIn::kHasHelp);
        EXPECT_EQ(reader.ReadInfoCache(Key(kDecoderKind)), c.valid);
        EXPECT_EQ(reader.GetOrdinal(), 7);
        // Flags 2 alone: valid, enabled, and without information.
        EXPECT_EQ(reader.GetFlags(),
                  c.valid ? PlugIn::kEnabled : PlugIn::kEnabled | PlugIn::kHasHelp);
        EXPECT_EQ(reader.GetInfo(), nullptr);
    }
    ID_PlugIn missing(*m_manager);
    missing.SetFile(L"/x/none.apl", 10, kTime);
    EXPECT_FALSE(missing.ReadInfoCache(Key(kDecoderKind)));
    EXPECT_EQ(missing.GetOrdinal(), PlugIn::kUnnumbered);
}

TEST_F(PlugInCacheTest, RecordVersionsByKind) {
    Bytes record;
    Bytes header;
    PutValue<std::uint16_t>(header, 1);
    PutValue<std::uint16_t>(header, PlugIn::kEnabled);
    PutValue<std::uint32_t>(header, 0);
    // One 64-bit zero fills both halves of the file time.
    PutValue<std::uint64_t>(header, 0);
    PutValue<std::uint16_t>(header, 100);
    PutBlock(record, header);
    ID_PlugIn decoder(*m_manager);
    decoder.SetFile(L"/x/K.apl", 0, {});
    AM_PlugIn archive(*m_manager);
    archive.SetFile(L"/x/K.apl", 0, {});
    // The same bytes and the same path go under two kinds. Version 100 is current for an archive
    // but not for a decoder, which wants 200.
    Store(decoder, kDecoderKind, record);
    Store(archive, kArchiveKind, record);
    EXPECT_FALSE(decoder.ReadInfoCache(Key(kDecoderKind)));
    EXPECT_TRUE(archive.ReadInfoCache(Key(kArchiveKind)));
}

TEST_F(PlugInCacheTest, EntryBlocksThatEndEarly) {
    const auto record = [](const std::vector<Bytes>& entries) {
        Bytes out;
        Bytes header;
        PutValue<std::uint16_t>(header, 0);
        PutValue<std::uint16_t>(header, 3);
        PutValue<std::uint32_t>(header, 0);
        PutValue<std::uint64_t>(header, 0);
        PutValue<std::uint16_t>(header, 200);
        PutBlock(out, header);
        // The count at offset 52 always says three, whatever number of entries the caller passes;
        // that is how a record can promise more than it holds.
        Bytes info(56, 0);
        const std::int32_t count = 3;
        std::memcpy(info.data() + 52, &count, 4);
        PutBlock(out, info);
        for (const Bytes& entry : entries)
            PutBlock(out, entry);
        return out;
    };
    // Flags, code, name, short name, no extensions, the 8-byte text, two values, no text, and
    // no metadata count at all.
    Bytes noCount(4 + 4 + 40 + 8, 0);
    // The code starts after the four flag bytes, so this is its low byte and the code reads as
    // plain 'X'.
    noCount[4] = 'X';
    noCount.push_back(0);
    noCount.resize(noCount.size() + 16, 0);
    noCount.push_back(0);
    Bytes tiny = {1, 0}; // only part of the flags
    Bytes unterminated(56, 0);
    unterminated.push_back('p'); // an extension without its zero

    ID_PlugIn decoder(*m_manager);
    decoder.SetFile(L"/x/E.apl", 0, {});
    Store(decoder, kDecoderKind, record({noCount, tiny, noCount}));
    ASSERT_TRUE(decoder.ReadInfoCache(Key(kDecoderKind)));
    const auto info = decoder.GetInfo();
    ASSERT_EQ(info->formats.size(), 3u);
    EXPECT_EQ(info->formats[0].formatCode, static_cast<std::uint32_t>('X'));
    EXPECT_TRUE(info->formats[0].extensions.empty());
    EXPECT_TRUE(info->formats[0].metadata.empty());
    // The one byte that would set the flags to 1 is present, yet a field cut short is not taken in
    // part.
    EXPECT_EQ(info->formats[1].flags, 0u); // a field the block is too short for stays zero

    struct Case {
        const char* name;
        std::vector<Bytes> entries;
    };
    const Case broken[] = {
        {"cut in the third entry", {noCount, noCount}},
        {"extension without its zero", {noCount, unterminated, noCount}},
    };
    for (const Case& c : broken) {
        SCOPED_TRACE(c.name);
        Bytes bytes = record(c.entries);
        // Two entries mark the first case. A length of 80 with ten bytes behind it cuts the record
        // inside a block, which fails the read; a block that is whole but short is accepted.
        if (c.entries.size() == 2) {
            PutValue<std::uint16_t>(bytes, 80); // the third block's length, then too few bytes
            bytes.insert(bytes.end(), 10, 0);
        }
        ID_PlugIn reader(*m_manager);
        reader.SetFile(L"/x/E.apl", 0, {});
        Store(reader, kDecoderKind, bytes);
        EXPECT_FALSE(reader.ReadInfoCache(Key(kDecoderKind)));
        EXPECT_EQ(reader.GetInfo(), nullptr);
        EXPECT_EQ(reader.GetFlags(), 3); // the header's flags are kept
    }
}

TEST_F(PlugInCacheTest, FlatEntriesAndPaneItems) {
    CX_PlugIn command(*m_manager);
    command.SetFile(Install("beamlet"), 5, kTime);
    ASSERT_EQ(command.Load(), PlugIn::kLoaded);
    ASSERT_TRUE(command.WriteInfoCache(Key(kCommandKind)));
    const Bytes stored = Stored(command, kCommandKind);
    // Header 2 + 18, information 2 + 56, entry 2 + 276. The entry's length word is therefore at
    // offset 78, and 276 is stored as 20 and 1.
    ASSERT_EQ(stored.size(), 20u + 58u + 278u);
    EXPECT_EQ(stored[78], kCommandEntryBytes & 0xFF);
    EXPECT_EQ(stored[79], kCommandEntryBytes >> 8);
    EXPECT_EQ(stored.back(), 0); // the 40 bytes the module did not give are zero

    CX_PlugIn again(*m_manager);
    again.SetFile(command.GetPath(), 5, kTime);
    ASSERT_TRUE(again.ReadInfoCache(Key(kCommandKind)));
    EXPECT_EQ(again.GetInfo()->blocks, command.GetInfo()->blocks);

    // Pane items are blocks of their own length.
    Bytes record;
    Bytes header;
    PutValue<std::uint16_t>(header, 0);
    PutValue<std::uint16_t>(header, 3);
    PutValue<std::uint32_t>(header, 0);
    PutValue<std::uint64_t>(header, 0);
    PutValue<std::uint16_t>(header, 100);
    PutBlock(record, header);
    // Pane information is 64 bytes, with the name at offset 12 and the count at 56, not at 52 as
    // for a decoder.
    Bytes info(64, 0);
    const std::int32_t count = 2;
    std::memcpy(info.data() + 56, &count, 4);
    std::memcpy(info.data() + 12, "Pane", 4);
    PutBlock(record, info);
    // The item's first two bytes are its own length, 5, counting themselves. PutBlock adds the
    // block length in front, so the record carries the number twice.
    PutBlock(record, {5, 0, 'a', 'b', 'c'});
    PutBlock(record, {3, 0, 'z'});
    PX_PlugIn pane(*m_manager);
    pane.SetFile(L"/x/PX.apl", 0, {});
    Store(pane, kPaneKind, record);
    ASSERT_TRUE(pane.ReadInfoCache(Key(kPaneKind)));
    EXPECT_EQ(pane.GetInfo()->Name(), "Pane");
    ASSERT_EQ(pane.GetInfo()->blocks.size(), 2u);
    EXPECT_EQ(pane.GetInfo()->blocks[0], (Bytes{5, 0, 'a', 'b', 'c'}));
    EXPECT_EQ(BuildInfoCacheRecord(pane), record);
}

} // namespace
