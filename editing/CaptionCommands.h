// The undoable caption edits: the seven global caption attributes of the caption option group,
// a caption's text, and the bold, italic and underline switches of its selected characters.
// Every one records an edit the caller has already applied: Execute only announces it.
#pragma once

#include "editing/MergeableEdits.h"
#include "settings/CaptionOptions.h"

#include <memory>
#include <utility>
#include <vector>

class CTCaption;
class CTextInfo;

// An attribute edit: the value is written into the caption option group under its lock, one
// store at a time. The commands hold only values, so they outlive any caption.
class CCommandModifyCaptionInfoProperty : public CCommand {
protected:
    // Stores the value into the field of the lent-out group; false when no group is there.
    template <typename Value>
    static bool WriteCaptionOption(Value CCaptionAttributes::*field, const Value& value);
    static bool IsCaptionFontInstalled(const CString& family);
    // The announcement of Execute, Undo and Redo; every caption restyled by default.
    virtual void Announce() const;
    void Finish() const;
};

// One attribute of the group, with its old and new value.
template <typename Value, Value CCaptionAttributes::*Field>
class CCaptionAttributeCommand : public CCommandModifyCaptionInfoProperty {
public:
    CCaptionAttributeCommand(Value oldValue, Value newValue)
        : m_old(std::move(oldValue)), m_new(std::move(newValue)) {}
    void Execute() override { Finish(); }
    void Undo() override { Write(m_old); }
    void Redo() override { Write(m_new); }

protected:
    virtual bool MayWrite(const Value&) const { return true; }

private:
    void Write(const Value& value) {
        if (MayWrite(value))
            WriteCaptionOption(Field, value);
        Finish();
    }

    Value m_old;
    Value m_new;
};

class CCommandEditCaptionAlignment
    : public CCaptionAttributeCommand<int, &CCaptionAttributes::alignmentPreset> {
public:
    using CCaptionAttributeCommand::CCaptionAttributeCommand;
    CString GetName() const override { return L"COMMAND:EDIT_CAPTION_ALIGNMENT"; }
};

// A font that is no longer installed is left as it is; the captions are still refreshed.
class CCommandEditCaptionFontType
    : public CCaptionAttributeCommand<CString, &CCaptionAttributes::fontType> {
public:
    using CCaptionAttributeCommand::CCaptionAttributeCommand;
    CString GetName() const override { return L"COMMAND:EDIT_CAPTION_FONT_TYPE"; }

protected:
    bool MayWrite(const CString& family) const override { return IsCaptionFontInstalled(family); }
};

class CCommandEditCaptionFontSize
    : public CCaptionAttributeCommand<int, &CCaptionAttributes::fontSize> {
public:
    using CCaptionAttributeCommand::CCaptionAttributeCommand;
    CString GetName() const override { return L"COMMAND:EDIT_CAPTION_FONT_SIZE"; }
};

class CCommandEditCaptionBkColor
    : public CCaptionAttributeCommand<COLORREF, &CCaptionAttributes::bkgColor> {
public:
    using CCaptionAttributeCommand::CCaptionAttributeCommand;
    CString GetName() const override { return L"COMMAND:EDIT_CAPTION_BK_COLOR"; }
};

class CCommandEditCaptionTextColor
    : public CCaptionAttributeCommand<COLORREF, &CCaptionAttributes::textColor> {
public:
    using CCaptionAttributeCommand::CCaptionAttributeCommand;
    CString GetName() const override { return L"COMMAND:EDIT_CAPTION_TEXT_COLOR"; }
};

class CCommandEditCaptionOpacity
    : public CCaptionAttributeCommand<int, &CCaptionAttributes::opacity> {
public:
    using CCaptionAttributeCommand::CCaptionAttributeCommand;
    CString GetName() const override { return L"COMMAND:EDIT_CAPTION_OPACITY"; }
};

// The position changes no caption's style: only the property values are announced.
class CCommandEditCaptionPosition
    : public CCaptionAttributeCommand<int, &CCaptionAttributes::position> {
public:
    using CCaptionAttributeCommand::CCaptionAttributeCommand;
    CString GetName() const override { return L"COMMAND:EDIT_CAPTION_POSITION"; }

protected:
    void Announce() const override;
};

// A change of one caption's text, with copies of the text before and after of its own.
class CCommandEditCaptionInfo : public CCaptionTextEdit {
public:
    CCommandEditCaptionInfo(std::shared_ptr<CTCaption> caption, const CTextInfo& oldText,
                            const CTextInfo& newText, int editKind);
    ~CCommandEditCaptionInfo() override;
    void Execute() override;
    void Undo() override { Apply(*m_oldText); }
    void Redo() override { Apply(*m_newText); }
    CString GetName() const override { return m_name; }

    const void* GetEditTarget() const override { return m_caption.get(); }
    int GetEditKind() const override { return m_editKind; }
    CString GetNewPlainText() const override;
    void TakeNewTextOf(const CCaptionTextEdit& newer) override;

private:
    void Apply(const CTextInfo& text);

    std::shared_ptr<CTCaption> m_caption;
    std::unique_ptr<CTextInfo> m_oldText;
    std::unique_ptr<CTextInfo> m_newText;
    CString m_name = kCaptionEditName;
    int m_editKind;
};

// Styles of CCommandEditCharacterInfo.
enum CaptionCharacterStyle : int {
    kCaptionStyleBold = 0,
    kCaptionStyleItalic = 1,
    kCaptionStyleUnderline = 2,
};

// A style switched on the selected characters. The characters it styled are recorded when the
// command is made, and Undo and Redo restyle exactly those, whatever is selected by then.
class CCommandEditCharacterInfo : public CCommand {
public:
    CCommandEditCharacterInfo(std::shared_ptr<CTCaption> caption, int state, int style);
    void Execute() override;
    void Undo() override { Apply(m_state ? 0 : 1); }
    void Redo() override { Apply(m_state); }
    CString GetName() const override { return CString(); }

private:
    // A character by its 0-based paragraph and index.
    using CharacterSpot = std::pair<int, int>;
    void Apply(int state);

    std::shared_ptr<CTCaption> m_caption;
    int m_state;
    int m_style;
    std::vector<CharacterSpot> m_styled;
};

// Each issues its command as one undo step. Main thread only.
void IssueEditCaptionAlignmentCommand(int oldValue, int newValue);
void IssueEditCaptionFontTypeCommand(const CString& oldFont, const CString& newFont);
void IssueEditCaptionFontSizeCommand(int oldValue, int newValue);
void IssueEditCaptionBkColorCommand(COLORREF oldValue, COLORREF newValue);
void IssueEditCaptionTextColorCommand(COLORREF oldValue, COLORREF newValue);
void IssueEditCaptionOpacityCommand(int oldValue, int newValue);
void IssueEditCaptionPositionCommand(int oldValue, int newValue);
void IssueEditCaptionInfoCommand(const std::shared_ptr<CTCaption>& caption,
                                 const CTextInfo& oldText, const CTextInfo& newText, int editKind);
void IssueEditCharacterInfoCommand(const std::shared_ptr<CTCaption>& caption, int state, int style);
