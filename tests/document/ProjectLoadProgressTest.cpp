// The loader's progress steps: every step is reported, and their pauses stay within one bound
// whatever the number of tracks.
#include "MediaTestSupport.h"
#include "document/PauseBudget.h"
#include "document/ProjectFile.h"
#include "document/TDocument.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

TEST(PauseBudgetTest, StepsGetTheirPauseUntilTheBudgetIsSpent) {
    const struct {
        std::vector<DWORD> wanted;
        std::vector<DWORD> granted;
    } cases[] = {
        {{100, 100, 500}, {100, 100, 500}},
        {{100, 100, 100, 100, 500, 100, 100, 100}, {100, 100, 100, 100, 500, 100, 0, 0}},
        {{700, 700, 700}, {700, 300, 0}},
        {{0, 1000, 1}, {0, 1000, 0}},
    };
    for (const auto& c : cases) {
        PauseBudget budget(kLoadPauseBudgetMs);
        std::vector<DWORD> got;
        for (const DWORD w : c.wanted)
            got.push_back(budget.Take(w));
        EXPECT_EQ(got, c.granted);
    }
    // The loader's own steps for 6,000 tracks: a second in all.
    PauseBudget budget(kLoadPauseBudgetMs);
    DWORD total = 0;
    for (const DWORD w : {100, 100, 100, 100, 500})
        total += budget.Take(w);
    for (int track = 0; track < 6000; ++track)
        total += budget.Take(100);
    EXPECT_EQ(total, 1000u);
}

class ProjectLoadProgressTest : public MediaTest {};

struct Step {
    std::wstring text;
    int percent;
};

void Record(void* context, const CString& text, int percent) {
    static_cast<std::vector<Step>*>(context)->push_back({text.GetString(), percent});
}

TEST_F(ProjectLoadProgressTest, EveryTrackIsReportedAfterThePausesAreSpent) {
    std::string tracks;
    constexpr int kTracks = 30;
    for (int i = 0; i < kTracks; ++i)
        tracks += std::string(i ? "," : "") + R"({"isvirtual": )" + (i ? "0" : "1") + "}";
    const std::string text =
        R"({"appclient": {"version": "4.0.0.933"}, "timeline": {"tracks": [)" + tracks + "]}}";
    CTDocument document;
    std::vector<Step> steps;
    // Sleeps move the fixture's clock on at once: what they add up to is the time the pauses
    // took.
    const auto start = clock.Now();
    ASSERT_EQ(LoadProjectText(text, document, Record, &steps, CString(L"/tmp/p.rfpjx")),
              ProjectLoadResult::kLoaded);
    const auto paused = std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now() - start);
    EXPECT_GE(paused.count(), 900);
    EXPECT_LE(paused.count(), kLoadPauseBudgetMs);
    int layout = 0;
    for (const Step& s : steps)
        layout += s.text == L"Loading document layout..." ? 1 : 0;
    EXPECT_EQ(layout, kTracks);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front().text, L"Loading canvas settings...");
    EXPECT_EQ(steps.back().percent, 100);
}

// Each step's work (here 60 ms after every report) is part of the pause before the next text:
// a text comes its pause after the one before, or when the work is done if that takes longer.
TEST_F(ProjectLoadProgressTest, AStepsWorkIsPartOfThePauseBeforeTheNextText) {
    constexpr int kTracks = 8;
    std::string tracks;
    for (int i = 0; i < kTracks; ++i)
        tracks += std::string(i ? "," : "") + R"({"isvirtual": 0})";
    const std::string text =
        R"({"appclient": {"version": "4.0.0.933"}, "timeline": {"tracks": [)" + tracks + "]}}";
    struct Shown {
        std::wstring text;
        std::chrono::nanoseconds at;
    };
    struct Context {
        const SkippingClock* clock;
        std::vector<Shown> shown;
    } context{&clock, {}};
    const auto working = [](void* data, const CString& text, int) {
        auto* c = static_cast<Context*>(data);
        c->shown.push_back({text.GetString(), c->clock->Now()});
        Sleep(60);
    };
    const auto start = clock.Now();
    CTDocument document;
    ASSERT_EQ(LoadProjectText(text, document, working, &context, CString(L"/tmp/p.rfpjx")),
              ProjectLoadResult::kLoaded);
    // The pauses the budget grants: the five steps before the tracks, the first track's, then
    // none.
    std::vector<long long> expected = {100, 100, 100, 100, 500, 100};
    expected.resize(5 + kTracks, 60);
    for (size_t i = 1; i < expected.size(); ++i)
        expected[i] = std::max(expected[i], 60LL);
    ASSERT_EQ(context.shown.size(), expected.size());
    std::vector<long long> gaps;
    auto previous = start;
    for (const Shown& shown : context.shown) {
        gaps.push_back(
            std::chrono::duration_cast<std::chrono::milliseconds>(shown.at - previous).count());
        previous = shown.at;
    }
    EXPECT_EQ(gaps, expected);
    EXPECT_EQ(context.shown.back().text, L"Loading document layout...");
}

} // namespace
