/*
 * Carries out two kinds of caption edits. Attribute edits write one field of the caption group in
 * the settings, under that group's lock, and then tell the current document. Text and character
 * style edits belong to a single caption: their Execute changes nothing and only announces the
 * edit, while Apply writes a recorded text or style state into the caption. Both kinds finish by
 * notifying a document, if there is one, and then running the command epilogue.
 */
#include "editing/CaptionCommands.h"

#include "document/CurrentDocument.h"
#include "document/ParagraphInfo.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TextInfo.h"
#include "editing/CommandTargets.h"
#include "platform/win/Log.h"
#include "settings/Options.h"

namespace {

// The command needs its own copy, because the caption's text goes on changing while the command
// waits in the history.
std::unique_ptr<CTextInfo> CopyOf(const CTextInfo& text) {
    auto copy = std::make_unique<CTextInfo>();
    copy->Assign(text);
    return copy;
}

// Text commands end like this: the caption is redrawn, then the epilogue.
void FinishTextEdit(const CTCaption* caption) {
    if (CTDocument* document = DocumentOf(caption))
        document->NotifyCaptionTextChanged(caption);
    RunCommandEpilogue();
}

// The selected characters by 0-based paragraph and index.
std::vector<std::pair<int, int>> SelectedCharacters(const CTextInfo& text) {
    std::vector<std::pair<int, int>> spots;
    for (int p = 0; p < text.GetParagraphCount(); ++p) {
        // ParagraphAt counts from 1 while the spots count from 0. The third character of the
        // second paragraph is stored as (1, 2) and read through ParagraphAt(2) and GetChild(2).
        const CParagraphInfo* paragraph = text.ParagraphAt(p + 1);
        for (int i = 0; paragraph && i < paragraph->GetCount(); ++i)
            if (paragraph->GetChild(i)->IsSelected())
                spots.emplace_back(p, i);
    }
    return spots;
}

// Clears the whole selection first, so only the given spots end up selected. A spot that no longer
// exists is skipped: (1, 4) does nothing when the second paragraph has three characters.
void SelectCharacters(CTextInfo& text, const std::vector<std::pair<int, int>>& spots) {
    text.SetSelected(0);
    for (const auto& [p, i] : spots) {
        const CParagraphInfo* paragraph = text.ParagraphAt(p + 1);
        if (paragraph && i < paragraph->GetCount())
            paragraph->GetChild(i)->SetSelected(1);
    }
}

} // namespace

// The pointer to member picks the attribute, so one function serves all fields of a type. False
// means that nothing was written.
template <typename Value>
bool CCommandModifyCaptionInfoProperty::WriteCaptionOption(Value CCaptionAttributes::*field,
                                                           const Value& value) {
    COptions* options = GetOptions();
    if (!options) {
        LogWarning("editing", "caption attribute not written: there are no settings");
        return false;
    }
    // The guard lives to the end of the function, so the assignment below happens while the group
    // is locked. The group can be missing even though the settings exist, hence the second check.
    LockedHolderGuard<CCaptionOptions> guard(options->GetCaptionOptions());
    CCaptionOptions* captions = guard.LockOptionsGroup();
    if (!captions) {
        LogWarning("editing", "caption attribute not written: the caption group is gone");
        return false;
    }
    captions->*field = value;
    return true;
}

// The template's body is in this source file, so other files can link only to the types
// instantiated here. An attribute of another type needs its own line.
template bool CCommandModifyCaptionInfoProperty::WriteCaptionOption<int>(int CCaptionAttributes::*,
                                                                         const int&);
template bool
CCommandModifyCaptionInfoProperty::WriteCaptionOption<COLORREF>(COLORREF CCaptionAttributes::*,
                                                                const COLORREF&);
template bool
CCommandModifyCaptionInfoProperty::WriteCaptionOption<CString>(CString CCaptionAttributes::*,
                                                               const CString&);

// False covers missing settings and a missing caption group as well as an unknown font, so a
// caller cannot tell these apart from the result.
bool CCommandModifyCaptionInfoProperty::IsCaptionFontInstalled(const CString& family) {
    COptions* options = GetOptions();
    if (!options)
        return false;
    LockedHolderGuard<CCaptionOptions> guard(options->GetCaptionOptions());
    const CCaptionOptions* captions = guard.LockOptionsGroup();
    const bool installed = captions && captions->IsFontInstalled(family);
    if (!installed)
        LogWarning("editing", "caption font \"%ls\" is not installed; the font stays",
                   family.GetString());
    return installed;
}

void CCommandModifyCaptionInfoProperty::Announce() const {
    if (CTDocument* document = GetCurrentDocument())
        document->RefreshCaptionElements();
}

void CCommandModifyCaptionInfoProperty::Finish() const {
    Announce();
    RunCommandEpilogue();
}

// A position change is announced as a change of properties, not by refreshing the caption
// elements.
void CCommandEditCaptionPosition::Announce() const {
    if (CTDocument* document = GetCurrentDocument())
        document->NotifyPropertiesChanged();
}

// Both texts are copied, so the caller may change or destroy its own afterwards.
CCommandEditCaptionInfo::CCommandEditCaptionInfo(std::shared_ptr<CTCaption> caption,
                                                 const CTextInfo& oldText, const CTextInfo& newText,
                                                 int editKind)
    : m_caption(std::move(caption)), m_oldText(CopyOf(oldText)), m_newText(CopyOf(newText)),
      m_editKind(editKind) {}

// Defined here, where CTextInfo is a complete type, as deleting the two owned texts requires.
CCommandEditCaptionInfo::~CCommandEditCaptionInfo() = default;

// The new text is expected to be in the caption already, so it is not assigned again.
void CCommandEditCaptionInfo::Execute() {
    FinishTextEdit(m_caption.get());
}

// Assigns into the caption's existing text object rather than replacing it. Without a caption the
// text is dropped, but the epilogue still runs.
void CCommandEditCaptionInfo::Apply(const CTextInfo& text) {
    if (m_caption)
        m_caption->GetTextInfo().Assign(text);
    FinishTextEdit(m_caption.get());
}

CString CCommandEditCaptionInfo::GetNewPlainText() const {
    return m_newText->GetText();
}

// Folds a later edit into this one by taking over its new text and keeping the old text. "a" to
// "ab" followed by "ab" to "abc" becomes "a" to "abc", which one undo reverts. Another kind of
// text edit is ignored; whether both edits concern the same caption is not checked here.
void CCommandEditCaptionInfo::TakeNewTextOf(const CCaptionTextEdit& newer) {
    if (const auto* edit = dynamic_cast<const CCommandEditCaptionInfo*>(&newer))
        m_newText->Assign(*edit->m_newText);
}

CCommandEditCharacterInfo::CCommandEditCharacterInfo(std::shared_ptr<CTCaption> caption, int state,
                                                     int style)
    : m_caption(std::move(caption)), m_state(state), m_style(style) {
    // Must run while the styled characters are still selected, since this is the only record of
    // which ones the command covers.
    if (m_caption)
        m_styled = SelectedCharacters(m_caption->GetTextInfo());
}

void CCommandEditCharacterInfo::Execute() {
    FinishTextEdit(m_caption.get());
}

void CCommandEditCharacterInfo::Apply(int state) {
    // A style outside this range leaves the text alone. Within it, whatever is neither bold nor
    // italic is treated as underline, so a new style constant placed in between would need its own
    // branch.
    if (m_caption && m_style >= kCaptionStyleBold && m_style <= kCaptionStyleUnderline) {
        CTextInfo& text = m_caption->GetTextInfo();
        // The style setters act on the selection: the recorded characters are selected for the
        // step, and the user's selection comes back afterwards.
        const std::vector<CharacterSpot> selected = SelectedCharacters(text);
        SelectCharacters(text, m_styled);
        if (m_style == kCaptionStyleBold)
            text.SetBold(state);
        else if (m_style == kCaptionStyleItalic)
            text.SetItalic(state);
        else
            text.SetUnderline(state);
        SelectCharacters(text, selected);
    }
    FinishTextEdit(m_caption.get());
}

// The attribute commands take just an old and a new value and no caption, because the value
// belongs to the shared caption settings.
void IssueEditCaptionAlignmentCommand(int oldValue, int newValue) {
    IssueCommand<CCommandEditCaptionAlignment>(oldValue, newValue);
}

void IssueEditCaptionFontTypeCommand(const CString& oldFont, const CString& newFont) {
    IssueCommand<CCommandEditCaptionFontType>(oldFont, newFont);
}

void IssueEditCaptionFontSizeCommand(int oldValue, int newValue) {
    IssueCommand<CCommandEditCaptionFontSize>(oldValue, newValue);
}

void IssueEditCaptionBkColorCommand(COLORREF oldValue, COLORREF newValue) {
    IssueCommand<CCommandEditCaptionBkColor>(oldValue, newValue);
}

void IssueEditCaptionTextColorCommand(COLORREF oldValue, COLORREF newValue) {
    IssueCommand<CCommandEditCaptionTextColor>(oldValue, newValue);
}

void IssueEditCaptionOpacityCommand(int oldValue, int newValue) {
    IssueCommand<CCommandEditCaptionOpacity>(oldValue, newValue);
}

void IssueEditCaptionPositionCommand(int oldValue, int newValue) {
    IssueCommand<CCommandEditCaptionPosition>(oldValue, newValue);
}

void IssueEditCaptionInfoCommand(const std::shared_ptr<CTCaption>& caption,
                                 const CTextInfo& oldText, const CTextInfo& newText, int editKind) {
    IssueCommand<CCommandEditCaptionInfo>(caption, oldText, newText, editKind);
}

void IssueEditCharacterInfoCommand(const std::shared_ptr<CTCaption>& caption, int state,
                                   int style) {
    // Issue this before the selection changes, because the constructor reads it from the caption.
    IssueCommand<CCommandEditCharacterInfo>(caption, state, style);
}
