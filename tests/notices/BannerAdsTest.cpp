/*
 * Checks how a banner manifest is parsed into records, how the list loads that manifest from the
 * registry, and how a banner copies its text into a caller's buffer. The parser tests pass XML
 * strings in directly; the list test seeds the registry value first and then calls Load. All of
 * them but the buffer test build on one complete sample banner.
 */
#include "notices/BannerAds.h"

#include "tests/notices/NoticesFixture.h"

namespace {

std::wstring Banner(const std::wstring& children) {
    return L"<banner-ad>" + children + L"</banner-ad>";
}

// Holds all six fields in the order the parser accepts. The space in the text is written as a
// numeric reference, so "Spring sale" comes out only if the reference is decoded.
const std::wstring kComplete = L"<pid>p1</pid><content-url>https://c/1.png</content-url>"
                               L"<link-url>https://l/1</link-url><text>Spring&#032;sale</text>"
                               L"<date>2026-12-01</date><type>image</type>";

// Asks for the length with a null buffer, then fetches the text with one more character for the
// terminator, which the last resize drops. For "p1" that is length 2, a buffer of 3 and a result
// of 2.
std::wstring Field(const QorID::IQorIDBannerAd& ad,
                   unsigned (QorID::IQorIDBannerAd::*getter)(wchar_t*, unsigned) const) {
    const unsigned length = (ad.*getter)(nullptr, 0);
    std::wstring text(length + 1, L'\0');
    (ad.*getter)(text.data(), length + 1);
    text.resize(length);
    return text;
}

TEST(BannerManifest, TakesEachCompleteBannerInOrder) {
    const std::vector<BannerAdRecord> records = ParseBannerManifest(
        L"<ads>" + Banner(kComplete) +
        Banner(L"<pid>p2</pid><content-url>c2</content-url><link-url>l2</link-url>"
               L"<date>d2</date>") +
        L"<other/></ads>");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].pid, L"p1");
    EXPECT_EQ(records[0].text, L"Spring sale") << "numeric references are restored";
    EXPECT_EQ(records[0].type, L"image");
    EXPECT_EQ(records[1].text, L"") << "text and type may be missing";
    EXPECT_EQ(records[1].type, L"");
    EXPECT_EQ(records[1].date, L"d2");
}

TEST(BannerManifest, SkipsABannerWithoutARequiredTextOrOutOfOrder) {
    struct Case {
        const char* what;
        std::wstring banner;
    };
    // Each case breaks one rule: a required element is missing, is empty, or stands after one it
    // should precede.
    const Case cases[] = {
        {"no date", Banner(L"<pid>p</pid><content-url>c</content-url><link-url>l</link-url>")},
        {"empty pid", Banner(L"<pid></pid><content-url>c</content-url><link-url>l</link-url>"
                             L"<date>d</date>")},
        {"pid after content-url",
         Banner(L"<content-url>c</content-url><pid>p</pid><link-url>l</link-url>"
                L"<date>d</date>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The complete banner comes second, so one record with pid p1 shows that a bad banner is
        // passed over without ending the parse.
        const auto records =
            ParseBannerManifest(L"<ads>" + c.banner + Banner(kComplete) + L"</ads>");
        ASSERT_EQ(records.size(), 1u) << "the complete banner after it still loads";
        EXPECT_EQ(records[0].pid, L"p1");
    }
    // The closing ads tag is missing, which discards even the complete banner before it.
    EXPECT_TRUE(ParseBannerManifest(L"<ads>" + Banner(kComplete)).empty()) << "not well formed";
}

class BannerList : public NoticesTest {};

TEST_F(BannerList, LoadsFromTheRegistryAndKeepsItsListWhenNothingLoads) {
    QorID::BannerAds ads(kTestProductKey);
    EXPECT_FALSE(ads.Load()) << "no manifest";
    SeedText(kHeraldValueBannerManifest, L"<ads>" + Banner(kComplete) + L"</ads>");
    ASSERT_TRUE(ads.Load());
    ASSERT_EQ(ads.GetCount(), 1u);
    // With one banner the valid index is 0; an index equal to the count gives null.
    EXPECT_EQ(ads.GetAt(1), nullptr);

    // Well formed, but its single banner lacks link-url and date, so no record results. Load then
    // fails and must leave the earlier p1 banner in place.
    SeedText(kHeraldValueBannerManifest,
             L"<ads>" + Banner(L"<pid>p</pid><content-url>c</content-url>") + L"</ads>");
    EXPECT_FALSE(ads.Load());
    ASSERT_EQ(ads.GetCount(), 1u) << "the list stays as it was";
    const std::shared_ptr<QorID::IQorIDBannerAd> ad = ads.GetAt(0);
    ASSERT_NE(ad, nullptr);
    EXPECT_EQ(Field(*ad, &QorID::IQorIDBannerAd::GetPid), L"p1");
    EXPECT_EQ(Field(*ad, &QorID::IQorIDBannerAd::GetContentUrl), L"https://c/1.png");
    EXPECT_EQ(Field(*ad, &QorID::IQorIDBannerAd::GetLinkUrl), L"https://l/1");
    EXPECT_EQ(Field(*ad, &QorID::IQorIDBannerAd::GetDate), L"2026-12-01");
}

TEST(BannerAd, CopiesOnlyIntoABufferWithRoomForTheTerminator) {
    BannerAdRecord record;
    record.pid = L"abc";
    const QorID::BannerAd ad(record);
    // The filler shows whether the buffer was touched. "abc" needs four characters with its
    // terminator, so size 3 still returns the length 3 but writes nothing.
    wchar_t buffer[4] = {L'x', L'x', L'x', L'x'};
    EXPECT_EQ(ad.GetPid(buffer, 3), 3u);
    EXPECT_EQ(buffer[0], L'x') << "one character too small: nothing copied";
    EXPECT_EQ(ad.GetPid(buffer, 4), 3u);
    EXPECT_EQ(std::wstring(buffer), L"abc");
}

} // namespace
