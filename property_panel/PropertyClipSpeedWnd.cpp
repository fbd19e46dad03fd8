/*
 * Edits a clip's speed either as a factor or as a duration in minutes, seconds and frames. Leaving
 * a box or pressing Enter asks HasEditedValues whether the text differs from what was last shown;
 * if so, CommitSpeed has ComputeSpeed work out the factor and whether the longer clip has room,
 * and then issues a command, asks the user, or puts the property's values back. The remembered
 * values are read from the boxes themselves, so RememberShownValues has to follow
 * ShowDurationAndSpeed. Removal goes through the same room check with a factor of 1.
 */
#include "property_panel/PropertyClipSpeedWnd.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/Observable.h"
#include "document/TContainer.h"
#include "document/TDocument.h"
#include "editing/ClipSpeedCommands.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/TipWindow.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Log.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/PropertyController.h"
#include "properties/TransitionPropertyController.h"
#include "property_panel/PageLabel.h"
#include "settings/TipWindowText.h"
#include "shell/MultiLanguage.h"
#include "timeline_view/TimelineFrame.h"

#include <cerrno>
#include <cmath>
#include <cwchar>
#include <optional>

namespace {

constexpr wchar_t kSection[] = L"PropertyClipSpeed";
// A duration the user types counts at this rate.
constexpr std::int32_t kTypedRate = 30;

int X(int value) {
    return CDpiScale::ScaleX(value);
}
int Y(int value) {
    return CDpiScale::ScaleY(value);
}

CString Text(const wchar_t* id, const wchar_t* english) {
    return GetMultiLanguage()->GetString(kSection, id, english);
}

CString BoxText(const CWnd& box) {
    CString text;
    box.GetWindowText(text);
    return text;
}

// The whole text as a signed integer; none for empty or other text.
std::optional<std::int32_t> ReadSignedInteger(const CString& text) {
    const wchar_t* begin = text;
    wchar_t* end = nullptr;
    // wcstoll sets errno on overflow but does not clear it on success, so an older ERANGE would
    // make a good number look bad. Text such as "12a" is refused because parsing stops before the
    // end; a number that fits 64 bits but not 32 is passed to SaturatedInt32 instead of being
    // refused.
    errno = 0;
    const long long value = std::wcstoll(begin, &end, 10);
    if (end == begin || *end != L'\0' || errno == ERANGE)
        return std::nullopt;
    return SaturatedInt32(static_cast<std::int64_t>(value));
}

// As atoi reads it: the leading integer, 0 without one.
std::int32_t LeadingInteger(const CString& text) {
    return SaturatedInt32(static_cast<std::int64_t>(std::wcstoll(text, nullptr, 10)));
}

// As atof reads it; a pasted "nan" or "inf" reads as 0, unusable like any other text.
double LeadingNumber(const CString& text) {
    const double value = std::wcstod(text, nullptr);
    return std::isfinite(value) ? value : 0.0;
}

CString FormatFactor(double factor) {
    CString text;
    text.Format(L"%.2lf", factor);
    return text;
}

// The length's thousandths of a frame over the factor, truncated, at the length's rate.
CTimeStamp Divided(const CTimeStamp& length, double factor) {
    // 300 frames have the key 300000: a factor of 2 gives 150000, or 150 frames, and a factor of
    // 0.7 gives 428571 after truncation. The factor must not be zero.
    const double key = static_cast<double>(length.Key()) / factor;
    return CTimeStamp::FromKey(static_cast<std::int64_t>(std::trunc(key)), length.rate);
}

ITimelineFrame* Frame() {
    return dynamic_cast<ITimelineFrame*>(AfxGetMainWnd());
}

// The element as its track holds it.
std::shared_ptr<CTElement> Held(const CTElement* element) {
    // The controller hands out a plain pointer, while removal needs a shared one; the parent's
    // child list supplies it. An element without a parent yields an empty pointer.
    CTContainer* parent = element ? element->GetParent() : nullptr;
    if (!parent)
        return {};
    return parent->GetChildAt(parent->IndexOfChild(element));
}

// The conflict question through the frame; IDCANCEL without one.
INT_PTR AskForRoom(int& option) {
    ITimelineFrame* frame = Frame();
    if (!frame) {
        LogWarning("property_panel", "no main frame to settle a clip-speed conflict");
        return IDCANCEL;
    }
    return frame->ShowClipSpeedConflictDlg(&option);
}

} // namespace

CPropertyClipSpeedWnd::CPropertyClipSpeedWnd(CPropertyWnd* pane) : CPropertySubWnd(pane, kType) {
    m_hasClose = 1;
    m_hasUndo = 1;
}

int CPropertyClipSpeedWnd::Height() {
    return Y(150);
}

std::shared_ptr<CClipSpeedProperty> CPropertyClipSpeedWnd::Property() const {
    if (m_properties.empty())
        return {};
    return std::dynamic_pointer_cast<CClipSpeedProperty>(m_properties.front());
}

// --- creation --------------------------------------------------------------------------------

int CPropertyClipSpeedWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CPropertySubWnd::OnCreate(cs) == -1)
        return -1;
    CreateLabels();
    CreateBoxes();
    return 0;
}

void CPropertyClipSpeedWnd::CreateLabels() {
    const struct {
        CRFStatic& label;
        UINT id;
        const wchar_t* textId;
        const wchar_t* english;
    } rows[] = {
        {m_speedLabel, kSpeedLabelId, L"IDS_PROPERTY_CLIP_SPEED", L"Speed:"},
        {m_minutesLabel, kMinutesLabelId, L"IDS_PROPERTY_CLIP_SPEED_STATIC_MINUTES", L"Minutes:"},
        {m_secondsLabel, kSecondsLabelId, L"IDS_PROPERTY_CLIP_SPEED_STATIC_SECONDS", L"Seconds:"},
        {m_framesLabel, kFramesLabelId, L"IDS_PROPERTY_CLIP_SPEED_STATIC_FRAMES", L"Frames:"},
    };
    CRect client;
    GetClientRect(&client);
    // Centres a block 260 wide in the client area; the labels start at its left edge and the boxes
    // in CreateBoxes end at its right edge.
    const int left = (client.Width() - X(260)) / 2;
    int y = Y(30) + X(8);
    for (const auto& row : rows) {
        CreatePageLabel(row.label, this, row.id, CRect(left, y, left + X(110), y + X(18)),
                        Text(row.textId, row.english), false);
        y += X(18) + X(8);
    }
}

void CPropertyClipSpeedWnd::CreateBoxes() {
    CRect client;
    GetClientRect(&client);
    // In a client 320 wide, unscaled, the margin is 30, so the boxes run from 238 to 290, which is
    // 30 + 260.
    const int left = client.Width() - X(52) - (client.Width() - X(260)) / 2;
    int y = Y(30) + X(8);
    const auto place = [&](CRFNumberEdit& box, UINT id, DWORD style) {
        if (!box.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_RIGHT | style,
                        CRect(left, y, left + X(52), y + X(22)), this, id))
            LogError("property_panel", "the clip-speed box %u was refused", id);
        box.SetFont(CUITheme::FontArial14);
        // The same step as in CreateLabels keeps each box level with its label. Boxes are 22 high
        // on a step of 26, so 4 remain between them.
        y += X(18) + X(8);
    };
    place(m_speedBox, kSpeedBoxId, ES_AUTOHSCROLL);
    m_speedBox.SetMode(CRFNumberEdit::kDecimal);
    m_speedBox.SetDoubleRange(kLowestFactor, 0.0, 1, 0);
    m_speedBox.SetDecimalPlaces(2);
    for (CRFNumberEdit* box : {&m_minutesBox, &m_secondsBox, &m_framesBox}) {
        const UINT id = box == &m_minutesBox   ? kMinutesBoxId
                        : box == &m_secondsBox ? kSecondsBoxId
                                               : kFramesBoxId;
        // ES_NUMBER stops letters from being typed but not from being pasted, so the text is still
        // parsed strictly when the box is left.
        place(*box, id, ES_NUMBER);
        box->SetMode(CRFNumberEdit::kInteger);
        box->SetIntRange(0, 0, 1, 0);
    }
}

// --- the pane's calls ------------------------------------------------------------------------

bool CPropertyClipSpeedWnd::SetProperties(const PropertyList& properties) {
    if (!CPropertySubWnd::SetProperties(properties))
        return false;
    const auto property = Property();
    // A list the base accepted but whose first item is no clip speed still counts as taken; the
    // boxes keep their text.
    if (!property)
        return true;
    if (GetSafeHwnd())
        SetWindowText(property->GetName());
    ShowDurationAndSpeed(*property);
    RememberShownValues();
    return true;
}

void CPropertyClipSpeedWnd::OnModelChanged(const CObserverNotificationData& data) {
    const auto property = Property();
    // Notifications this page raised itself are ignored. Others are matched by the property's id,
    // not by its address.
    if (data.origin == this || !property)
        return;
    if (data.subject && data.subject->GetID() == property->GetID()) {
        ShowDurationAndSpeed(*property);
        RememberShownValues();
    }
}

bool CPropertyClipSpeedWnd::IsDefault() {
    const auto property = Property();
    // The comparison is exact. A reset that no transition limits yields exactly 1.0, and a page
    // without a property counts as default.
    return !property || property->m_speedFactor == 1.0;
}

// --- the speed -------------------------------------------------------------------------------

double CPropertyClipSpeedWnd::LimitedByTransitions(const CClipSpeedProperty& property,
                                                   double factor) {
    // A property without an owner, or an owner without transitions, leaves the factor as it is.
    const CPropertyController* controller = property.GetOwner();
    const CTransitionPropertyController* transitions =
        controller ? controller->GetTransitionController() : nullptr;
    return transitions ? transitions->LimitSpeedFactor(factor) : factor;
}

// Works out the factor for one mode and reports whether the resulting length fits; it changes
// neither the property nor the document. The factor is written even when the answer is kNoRoom,
// because the caller commits it once the user has agreed to make room.
int CPropertyClipSpeedWnd::ComputeSpeed(int mode, double& factor) {
    const auto property = Property();
    if (!property)
        return kNothingToDo;
    CTimeStamp end = property->GetEnd();
    CTimeStamp range;
    // Subtract writes end minus begin into range: the length the clip occupies now, against which
    // the new length is compared.
    end.Subtract(range, property->GetBegin());
    const CTimeStamp source = property->GetScaledDuration();
    // Past the slowest speed the range is the source over that speed.
    const auto slowest = [&](CTimeStamp& length) {
        // A source of 10 seconds stretched to 2000 would need a factor of 0.005; it is raised to
        // 0.01 and the length becomes 1000 seconds. The room test must come after this, since it
        // has to see the length that will really be used.
        if (factor < kLowestFactor) {
            factor = kLowestFactor;
            length = Divided(source, kLowestFactor);
        }
        return property->HasRoomFor(length) ? kFits : kNoRoom;
    };

    switch (mode) {
    case kFromDuration: {
        // Wide, so that the carry of huge typed values cannot overflow.
        std::int64_t minutes = LeadingInteger(BoxText(m_minutesBox));
        std::int64_t seconds = LeadingInteger(BoxText(m_secondsBox));
        std::int64_t frames = LeadingInteger(BoxText(m_framesBox));
        // 0 minutes, 75 seconds and 65 frames carry to 77 seconds and 5 frames, then to 1 minute,
        // 17 seconds and 5 frames.
        if (seconds >= 60 || frames >= kTypedRate) {
            seconds += frames / kTypedRate;
            frames %= kTypedRate;
            minutes += seconds / 60;
            seconds %= 60;
        }
        CTimeStamp length(SaturatedInt32(minutes * 60 + seconds), static_cast<std::int32_t>(frames),
                          0, kTypedRate);
        // A duration of zero becomes one frame, which keeps the ratio below from dividing by zero.
        if (length.Key() == 0)
            length = CTimeStamp::OneFrame();
        factor = source.RatioTo(length);
        // A clip that gets shorter needs no further room, so only its transitions can limit the
        // factor. An equal or longer one goes through the room test.
        if (length.IsBefore(range)) {
            factor = LimitedByTransitions(*property, factor);
            return kFits;
        }
        return slowest(length);
    }
    case kFromSpeed: {
        const double typed = LeadingNumber(BoxText(m_speedBox));
        // The source's length in whole frames. A factor at or above it would leave the clip no
        // more than one frame, so the length is then set to one frame: a source of 300 frames with
        // 400 typed ends at a factor of 300.
        const double sourceFrames =
            static_cast<double>(source.seconds) * source.rate + source.frames;
        const CTimeStamp length = typed >= sourceFrames
                                      ? CTimeStamp::OneFrame()
                                      : CTimeStamp::RoundToFrame(Divided(source, typed));
        // The factor is taken back from a length in whole frames and may differ from the typed
        // one. With a source of 300 frames, 7 asks for 42.857 frames; a length of 43 makes the
        // factor about 6.98.
        factor = source.RatioTo(length);
        // The length is derived again from the adjusted factor, so the tests below judge what that
        // factor gives and not what was typed.
        CTimeStamp scaled = Divided(source, factor);
        if (scaled.IsBefore(range)) {
            factor = LimitedByTransitions(*property, factor);
            return kFits;
        }
        return slowest(scaled);
    }
    case kBeforeRemoval:
    case kOnReset: {
        // Both modes ignore the boxes and aim at normal speed. A source of 10 seconds played at 2
        // occupies 5 and must find room for 10; played at 0.5 it occupies 20, so going back
        // shortens it and no room is needed.
        const CTimeStamp length = Divided(source, 1.0);
        if (length.IsBefore(range)) {
            factor = LimitedByTransitions(*property, 1.0);
            return kFits;
        }
        factor = 1.0;
        return property->HasRoomFor(length) ? kFits : kNoRoom;
    }
    default:
        return kNothingToDo;
    }
}

// Ends in one of two ways: a command with the new factor, or the boxes rewritten from the
// unchanged property. The second covers a factor that comes out the same, an answer other than OK,
// and a mode that computes nothing.
void CPropertyClipSpeedWnd::CommitSpeed(int mode) {
    const auto property = Property();
    if (!property)
        return;
    double factor = property->m_speedFactor;
    const int result = ComputeSpeed(mode, factor);
    // Comparing with the current factor avoids a command that would change nothing, for instance
    // after a speed was retyped with the same value.
    if (result == kFits && factor != property->m_speedFactor) {
        property->BeginDrag();
        IssueUpdateClipSpeedPropertyCommand(property, factor, 0, 1);
        return;
    }
    if (result == kNoRoom) {
        // The dialog receives this variable by address, so it starts with a valid choice. It is
        // passed on only after OK, together with a 1 where the command without a conflict passes
        // 0.
        int option = 1;
        if (AskForRoom(option) == IDOK) {
            property->BeginDrag();
            IssueUpdateClipSpeedPropertyCommand(property, factor, 1, option);
            return;
        }
    }
    ShowDurationAndSpeed(*property);
    RememberShownValues();
}

void CPropertyClipSpeedWnd::RemoveClipSpeed() {
    const auto property = Property();
    CTDocument* document = GetCurrentDocument();
    if (!property || !document)
        return;
    const CPropertyController* controller = property->GetOwner();
    // Removal needs the clip as its track holds it; without one, nothing is computed and nothing
    // is asked.
    const std::shared_ptr<CTElement> element = Held(controller ? controller->GetOwner() : nullptr);
    if (!element) {
        LogWarning("property_panel", "the clip speed %d belongs to no clip on a track",
                   property->GetID());
        return;
    }
    // ComputeSpeed needs somewhere to write its factor, but removal uses only the result code.
    double factor = property->m_speedFactor;
    const int result = ComputeSpeed(kBeforeRemoval, factor);
    if (result == kFits) {
        document->RemoveSelectedClipSpeed(element, property, 0, 1);
        return;
    }
    int option = 1;
    if (result == kNoRoom && AskForRoom(option) == IDOK)
        document->RemoveSelectedClipSpeed(element, property, 1, option);
}

// --- the boxes -------------------------------------------------------------------------------

void CPropertyClipSpeedWnd::ShowDurationAndSpeed(const CClipSpeedProperty& property) {
    CTimeStamp end = property.GetEnd();
    CTimeStamp range;
    end.Subtract(range, property.GetBegin());
    const auto show = [](CRFNumberEdit& box, std::int32_t value) {
        CString text;
        text.Format(L"%d", value);
        if (box.GetSafeHwnd())
            box.SetWindowText(text);
    };
    // A range of 125 seconds and 12 frames is shown as 2, 5 and 12.
    show(m_minutesBox, range.seconds / 60);
    show(m_secondsBox, range.seconds % 60);
    show(m_framesBox, range.frames);
    if (m_speedBox.GetSafeHwnd())
        m_speedBox.SetWindowText(FormatFactor(property.m_speedFactor));
    UpdateUndoButton();
    if (GetSafeHwnd())
        UpdateWindow();
}

void CPropertyClipSpeedWnd::RememberShownValues() {
    m_shownMinutes = LeadingInteger(BoxText(m_minutesBox));
    m_shownSeconds = LeadingInteger(BoxText(m_secondsBox));
    m_shownFrames = LeadingInteger(BoxText(m_framesBox));
    // The speed is kept as text because the box shows two decimals. A factor of 1.3333 appears as
    // 1.33, and comparing numbers would take that rounding for an edit as soon as the box is left.
    m_shownSpeed = BoxText(m_speedBox);
}

// More than a query: a duration box that does not hold a whole number, or a speed box that is
// empty or reads as zero, gets its last shown text back and the call reports no edit.
bool CPropertyClipSpeedWnd::HasEditedValues() {
    const struct {
        CRFNumberEdit& box;
        std::int32_t shown;
    } durations[] = {
        {m_minutesBox, m_shownMinutes},
        {m_secondsBox, m_shownSeconds},
        {m_framesBox, m_shownFrames},
    };
    for (const auto& d : durations) {
        const std::optional<std::int32_t> value = ReadSignedInteger(BoxText(d.box));
        if (!value) {
            CString shown;
            shown.Format(L"%d", d.shown);
            d.box.SetWindowText(shown);
            return false;
        }
        // Compared as numbers, so "05" in place of 5 is no edit.
        if (*value != d.shown)
            return true;
    }
    const CString speed = BoxText(m_speedBox);
    if (speed.IsEmpty() || LeadingNumber(speed) == 0.0) {
        m_speedBox.SetWindowText(m_shownSpeed);
        return false;
    }
    // Compared as text, so "2.0" in place of "2.00" counts as an edit; CommitSpeed then finds out
    // whether the factor really moves.
    return speed != m_shownSpeed;
}

bool CPropertyClipSpeedWnd::IsDurationBox(UINT id) const {
    return id == kMinutesBoxId || id == kSecondsBoxId || id == kFramesBoxId;
}

// Runs on each text change and only shows or hides the hint; the text stays as typed until the box
// is left or Enter is pressed.
void CPropertyClipSpeedWnd::CheckTyping(UINT id) {
    CWnd* box = GetDlgItem(static_cast<int>(id));
    if (!box)
        return;
    const CString text = BoxText(*box);
    bool valid = !text.IsEmpty();
    if (valid && id == kSpeedBoxId) {
        int points = 0;
        for (int i = 0; i < text.GetLength(); ++i)
            points += text[i] == L'.' ? 1 : 0;
        // The points are counted because parsing stops at the second one: "1.2.3" would otherwise
        // pass as 1.2.
        valid = points <= 1 && LeadingNumber(text) >= kLowestFactor;
    }
    CTipWindow* tip = GetMainFrameTipWindow();
    if (valid) {
        HideTipWindowText(tip);
        return;
    }
    if (!tip)
        return;
    const CString message = id == kSpeedBoxId
                                ? Text(L"IDS_PROPERTY_CLIP_SPEED_TOOLTIP_EX",
                                       L"Please enter a number greater than or equal to 0.01.")
                                : Text(L"IDS_PROPERTY_CLIP_SPEED_TOOLTIP",
                                       L"Please enter a number greater than or equal to 0.");
    // Measured in the tip's body font.
    CClientDC dc(tip);
    CFont* previous =
        dc.SelectObject(CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))));
    const int width = dc.GetTextExtent(message).cx;
    // The earlier font goes back before the device context is released, as GDI expects of a
    // borrowed context.
    dc.SelectObject(previous);
    CRect rect;
    box->GetWindowRect(&rect);
    // The tip is placed to the left of the box: its left edge lies the text width plus 10 unscaled
    // units before the box, and its top is level with it.
    ShowTipWindowText(tip, POINT{rect.left - (width + X(2) + 2 * X(4)), rect.top}, message, L"", 0,
                      0, 0);
}

BOOL CPropertyClipSpeedWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    const bool speedBox = id == kSpeedBoxId;
    if (speedBox || IsDurationBox(id)) {
        if (code == EN_CHANGE) {
            CheckTyping(id);
            return TRUE;
        }
        if (code == EN_KILLFOCUS) {
            const ITimelineFrame* frame = Frame();
            // While the conflict question is open its own focus changes commit nothing.
            if (!(frame && frame->IsClipSpeedDialogOpen()) && HasEditedValues())
                CommitSpeed(speedBox ? kFromSpeed : kFromDuration);
            return TRUE;
        }
    }
    return CPropertySubWnd::OnCommand(wParam, lParam);
}

BOOL CPropertyClipSpeedWnd::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        const HWND target = msg->hwnd;
        const bool speedBox = target == m_speedBox.GetSafeHwnd();
        const bool durationBox = target == m_minutesBox.GetSafeHwnd() ||
                                 target == m_secondsBox.GetSafeHwnd() ||
                                 target == m_framesBox.GetSafeHwnd();
        // Enter is swallowed only when it leads to a commit; otherwise it takes the base class's
        // usual path. The test of target keeps a null window from matching a box that was not
        // created.
        if ((speedBox || durationBox) && target && HasEditedValues()) {
            CommitSpeed(speedBox ? kFromSpeed : kFromDuration);
            return TRUE;
        }
    }
    return CPropertySubWnd::PreTranslateMessage(msg);
}
