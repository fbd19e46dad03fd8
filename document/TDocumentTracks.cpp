// The document's track lookups and the default names of its tracks.
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "shell/MultiLanguage.h"

#include <iterator>

namespace {

// The looked-up label and the number are joined, never formatted together: the label comes
// from the language file and must not act as a format.
// Renumbering runs over every track at each track added, so the digits are written by hand:
// the wide printf costs more than the rest of the renumbering.
CString DefaultTrackName(const CString& label, int number) {
    wchar_t digits[12];
    wchar_t* end = digits + std::size(digits);
    wchar_t* first = end;
    unsigned value = number < 0 ? 0u - unsigned(number) : unsigned(number);
    do {
        *--first = wchar_t(L'0' + value % 10);
        value /= 10;
    } while (value);
    if (number < 0)
        *--first = L'-';
    CString name = label;
    name += L" ";
    name += CString(first, int(end - first));
    return name;
}

CString TrackLabel() {
    return GetMultiLanguage()->GetString(L"TrackViewer", L"IDS_TRACK_NAME", L"Track");
}

template <typename Test>
std::shared_ptr<CTTrack> FirstTrack(const CTContainer::ElementList& children, Test test) {
    for (const auto& child : children)
        if (child && child->GetType() == kElementTrack) {
            auto track = std::static_pointer_cast<CTTrack>(child);
            if (test(*track))
                return track;
        }
    return {};
}

} // namespace

std::shared_ptr<CTTrack> CTDocument::FindVirtualTrack() const {
    return FirstTrack(m_children, [](const CTTrack& track) { return track.IsVirtual() != 0; });
}

std::shared_ptr<CTTrack> CTDocument::GetCaptionTargetTrack() const {
    if (GetChildCount() < 2)
        return {};
    auto track = std::dynamic_pointer_cast<CTTrack>(GetChildAt(1));
    if (!track || !track->IsEnabled() || track->IsLocked())
        return {};
    return track;
}

void CTDocument::ClearTrackDropTargets() {
    for (const auto& child : m_children)
        if (auto* track = dynamic_cast<CTTrack*>(child.get()))
            track->SetDropPreviewHost(0);
}

std::shared_ptr<CTTrack> CTDocument::FindDropTargetTrack() const {
    return FirstTrack(m_children,
                      [](const CTTrack& track) { return track.IsDropPreviewHost() != 0; });
}

CString CTDocument::MakeNewTrackName() const {
    return DefaultTrackName(TrackLabel(), GetChildCount());
}

void CTDocument::RenumberDefaultTrackNames() {
    const CString label = TrackLabel();
    const int count = GetChildCount();
    for (int i = count - 1; i >= 0; --i) {
        CTTrack* track = TrackAt(i);
        if (!track)
            break;
        if (track->IsVirtual()) {
            track->SetName(CString());
            track->SetDefaultName(CString());
            continue;
        }
        const CString newDefault = DefaultTrackName(label, count - i);
        // Equal to the old default: the user has not named it (or typed the default again).
        if (track->GetName() == track->GetDefaultName())
            track->SetName(newDefault);
        track->SetDefaultName(newDefault);
    }
}
