// New tracks from the factory (heights, virtual flag), the document's track lookups and the
// default names after adds, inserts and removals.
#include "document/ElementFactories.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "tests/document/TestElements.h"
#include "tests/settings/LanguageFile.h"

#include <string>
#include <vector>

namespace {

// Each test starts from a document freshly filled by NewDocument: the virtual drop row at index 0
// and one ordinary track at index 1. Indices run from the top, so an insert at 1 lands right below
// the drop row and AddChild lands at the bottom.
class TrackNamingTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        document.NewDocument();
    }
    // The callers dereference the result at once, so the index must be below the child count and
    // the child must be a CTTrack; a failed cast would give null.
    std::shared_ptr<CTTrack> Track(int index) const {
        return std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(index));
    }
    // Names from the top track down, "|" between them.
    std::string Names() const {
        // The separator goes before each name but the first, so an empty name still holds its
        // place: "|Track 1" is two tracks, the upper one unnamed.
        std::string out;
        for (int i = 0; i < document.GetChildCount(); ++i) {
            if (i)
                out += "|";
            out += Track(i)->GetName().ToUtf8();
        }
        return out;
    }
    // Joined like Names(), but from the numbering alone: a user name such as "Music" shows there
    // and not here.
    std::string DefaultNames() const {
        std::string out;
        for (int i = 0; i < document.GetChildCount(); ++i) {
            if (i)
                out += "|";
            out += Track(i)->GetDefaultName().ToUtf8();
        }
        return out;
    }
    // The track knows its document but is in no list yet; the caller has to add or insert it
    // before it is numbered.
    std::shared_ptr<CTTrack> NewTrack() { return CreateTrackElement(&document, 0); }

    CTDocument document;
};

TEST_F(TrackNamingTest, TheFactoryGivesTheDefaultHeightAtEveryFactorAndScale) {
    // Base and step are scaled and cut to whole pixels separately, so the heights at 144 dpi are
    // not 1.5 times those at 96: factor 20 gives 82 + 7 x 10 = 152, where 105 x 1.5 would be 157.
    // Factors below 0 count as 0, and a virtual track keeps the base height at factor 0 as well.
    const struct Case {
        int dpi;
        int factor;
        int isVirtual;
        int height;
    } cases[] = {
        // 96 dpi: 55 + 5 x (30 - F), at most 55 + 5 x 30 = 205.
        {96, 30, 0, 55},
        {96, 20, 0, 105},
        {96, 1, 0, 200},
        {96, 0, 0, 205},
        {96, -4, 0, 205},
        {96, 0, 1, 55},
        // 144 dpi, step 1.5: 55 -> 82, 5 -> 7; 82 + 7 x (30 - F), at most 82 + 210 = 292.
        {144, 30, 0, 82},
        {144, 20, 0, 152},
        {144, 0, 0, 292},
        {144, -4, 0, 292},
        {144, 0, 1, 82},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.dpi << " dpi, factor " << c.factor << ", virtual " << c.isVirtual);
        // The dpi has to be set before the track is made, because the height checked below is the
        // one the factory gives it.
        CDpiScale::SetScreenDpi(c.dpi, c.dpi);
        CTDocument owner(c.factor);
        const std::shared_ptr<CTTrack> track = CreateTrackElement(&owner, c.isVirtual);
        ASSERT_TRUE(track);
        EXPECT_EQ(track->GetHeight(), c.height);
        EXPECT_EQ(track->IsVirtual(), c.isVirtual);
        EXPECT_EQ(track->GetDocument(), &owner);
        // The parent is already set although the track is not among the owner's children.
        EXPECT_EQ(track->GetParent(), &owner);
        EXPECT_EQ(owner.GetChildCount(), 0) << "the factory adds nothing";
    }
}

TEST_F(TrackNamingTest, AVirtualTrackFromTheFactoryHasTheEmptyName) {
    const std::shared_ptr<CTTrack> track = CreateTrackElement(&document, 1);
    EXPECT_TRUE(track->GetName().IsEmpty());
    EXPECT_TRUE(track->GetDefaultName().IsEmpty());
}

// A track's number is the child count minus its index, with the drop row counted. In a list of
// four children, index 1 is Track 3 and index 3 is Track 1.
TEST_F(TrackNamingTest, DefaultNamesFollowEveryChangeOfTheTrackList) {
    EXPECT_EQ(Names(), "|Track 1");

    // The third track in from the top counts the drop row: Track 3 over Track 2 over Track 1.
    document.InsertChildAt(NewTrack(), 1);
    document.InsertChildAt(NewTrack(), 1);
    EXPECT_EQ(Names(), "|Track 3|Track 2|Track 1");
    EXPECT_EQ(DefaultNames(), "|Track 3|Track 2|Track 1");

    // Added at the bottom: the new one is Track 1 and those above move up.
    const std::shared_ptr<CTTrack> bottom = NewTrack();
    document.AddChild(bottom);
    EXPECT_EQ(Names(), "|Track 4|Track 3|Track 2|Track 1");

    // Removed from the middle: the numbering closes up.
    document.RemoveChildAt(2);
    EXPECT_EQ(Names(), "|Track 3|Track 2|Track 1");
    // The removed track was Track 1 at the bottom, so both the count and the numbers of those
    // above drop by one.
    document.RemoveChild(bottom);
    EXPECT_EQ(Names(), "|Track 2|Track 1");
}

TEST_F(TrackNamingTest, AUserNameStaysUntilTheDefaultIsTypedAgain) {
    document.InsertChildAt(NewTrack(), 1);
    Track(1)->SetName(L"Music");
    document.InsertChildAt(NewTrack(), 1);
    EXPECT_EQ(Names(), "|Track 3|Music|Track 1");
    // The renamed track still takes a number: four children minus index 2 gives Track 2, and the
    // track below stays Track 1.
    EXPECT_EQ(Track(2)->GetDefaultName(), CString(L"Track 2"));

    document.RemoveChildAt(1);
    EXPECT_EQ(Names(), "|Music|Track 1");
    EXPECT_EQ(Track(1)->GetDefaultName(), CString(L"Track 2"));

    // Typing the current default again gives the track back to the numbering.
    Track(1)->SetName(L"Track 2");
    document.InsertChildAt(NewTrack(), 1);
    EXPECT_EQ(Names(), "|Track 3|Track 2|Track 1");
    // The new track lands between the top one and the retyped one. The top track goes from 3 to 4,
    // while those below the insert keep their numbers, since numbers count from the bottom.
    document.InsertChildAt(NewTrack(), 2);
    EXPECT_EQ(Names(), "|Track 4|Track 3|Track 2|Track 1");
    EXPECT_EQ(DefaultNames(), "|Track 4|Track 3|Track 2|Track 1");
}

TEST_F(TrackNamingTest, AVirtualTrackTakesANumberWhereverItStands) {
    // A drop row in the middle of the list: empty names, and the tracks above it count it.
    const std::shared_ptr<CTTrack> row = CreateTrackElement(&document, 1);
    row->SetName(L"ignored");
    document.AddChild(row);
    document.AddChild(NewTrack());
    // Four children: index 1 is Track 3, index 2 is the named virtual row that still reads as
    // empty, and index 3 is Track 1.
    EXPECT_EQ(Names(), "|Track 3||Track 1");
    EXPECT_TRUE(Track(2)->GetDefaultName().IsEmpty());
    EXPECT_EQ(document.MakeNewTrackName(), CString(L"Track 4"));
}

TEST_F(TrackNamingTest, TheNewTrackNameIsTheNameOfATrackInsertedBelowTheDropRow) {
    const struct Case {
        int tracksToAdd;
        const wchar_t* expected;
    } cases[] = {{0, L"Track 2"}, {1, L"Track 3"}, {3, L"Track 5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tracksToAdd);
        CTDocument other;
        other.NewDocument();
        for (int i = 0; i < c.tracksToAdd; ++i)
            other.AddChild(CreateTrackElement(&other, 0));
        // The predicted number is the child count before the insert. With n children, the insert
        // at index 1 makes n + 1 of them, and n + 1 - 1 is n again, so prediction and name agree.
        const CString predicted = other.MakeNewTrackName();
        EXPECT_EQ(predicted, CString(c.expected));
        other.InsertChildAt(CreateTrackElement(&other, 0), 1);
        EXPECT_EQ(other.GetChildAt(1)->GetName(), predicted);
    }
}

TEST_F(TrackNamingTest, TheLabelComesFromTheLanguageFileAndIsNeverAFormat) {
    // A missing key, or the key in another section, falls back to "Track". Percent signs in the
    // label must come through untouched, with a space and the number put after them.
    const struct Case {
        const char* file;
        const wchar_t* label;
    } cases[] = {
        {"[TrackViewer]\nIDS_OTHER=x\n", L"Track"},
        {"[Common]\nIDS_TRACK_NAME=Wrong section\n", L"Track"},
        {"[TrackViewer]\nIDS_TRACK_NAME=Piste\n", L"Piste"},
        {"[TrackViewer]\nIDS_TRACK_NAME=%s%n %d %%\n", L"%s%n %d %%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const TestLanguageFile language(c.file);
        SetMultiLanguage(language.Module());
        CTDocument localised;
        localised.NewDocument();
        localised.AddChild(CreateTrackElement(&localised, 0));
        EXPECT_EQ(localised.GetChildAt(1)->GetName(), CString(c.label) + L" 2");
        EXPECT_EQ(localised.GetChildAt(2)->GetName(), CString(c.label) + L" 1");
        EXPECT_EQ(localised.MakeNewTrackName(), CString(c.label) + L" 3");
        // Reset before the language object goes out of scope at the end of the pass, so that the
        // setting does not outlast the module it points to.
        SetMultiLanguage(nullptr);
    }
}

TEST_F(TrackNamingTest, TheVirtualTrackIsTheFirstOneFlagged) {
    EXPECT_EQ(document.FindVirtualTrack(), Track(0));

    CTDocument without;
    EXPECT_EQ(without.FindVirtualTrack(), nullptr) << "no tracks";
    without.AddChild(CreateTrackElement(&without, 0));
    EXPECT_EQ(without.FindVirtualTrack(), nullptr) << "no virtual track";
    const std::shared_ptr<CTTrack> lower = CreateTrackElement(&without, 1);
    without.AddChild(lower);
    without.AddChild(CreateTrackElement(&without, 1));
    EXPECT_EQ(without.FindVirtualTrack(), lower) << "the first of two";
}

TEST_F(TrackNamingTest, ACaptionGoesToTheSecondTrackWhenItIsEditable) {
    // The lookup considers index 1 alone. The case "locked, one below" has an editable track at
    // index 2 and still finds nothing.
    const struct Case {
        const char* what;
        int tracks;
        int enabled;
        int locked;
        bool found;
    } cases[] = {
        {"two tracks", 2, 1, 0, true}, {"three tracks", 3, 1, 0, true},
        {"locked", 2, 1, 1, false},    {"locked, one below", 3, 1, 1, false},
        {"disabled", 2, 0, 0, false},  {"only the drop row", 1, 1, 0, false},
        {"no tracks", 0, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTDocument other;
        // The comparison sets the virtual flag for the top track and leaves it 0 for those below.
        for (int i = 0; i < c.tracks; ++i)
            other.AddChild(CreateTrackElement(&other, i == 0));
        if (c.tracks > 1) {
            other.GetChildAt(1)->SetEnabled(c.enabled);
            other.GetChildAt(1)->SetLocked(c.locked);
        }
        const std::shared_ptr<CTTrack> target = other.GetCaptionTargetTrack();
        EXPECT_EQ(target != nullptr, c.found);
        if (c.found) {
            EXPECT_EQ(target, other.GetChildAt(1));
        }
    }
}

TEST_F(TrackNamingTest, OneDropTargetIsFoundAndAllAreCleared) {
    document.AddChild(NewTrack());
    document.AddChild(NewTrack());
    EXPECT_EQ(document.FindDropTargetTrack(), nullptr);

    // Drop row, first track and the two added ones make four children, so indices 2 and 3 exist.
    Track(2)->SetDropPreviewHost(1);
    EXPECT_EQ(document.FindDropTargetTrack(), Track(2));
    Track(3)->SetDropPreviewHost(1);
    EXPECT_EQ(document.FindDropTargetTrack(), Track(2)) << "the first flagged one";

    document.ClearTrackDropTargets();
    EXPECT_EQ(document.FindDropTargetTrack(), nullptr);
    for (int i = 0; i < document.GetChildCount(); ++i)
        EXPECT_EQ(Track(i)->IsDropPreviewHost(), 0) << i;
}

} // namespace
