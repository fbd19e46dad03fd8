// Resource files are plain UTF-8 text made of blocks, one definition per block:
//
//   # a comment runs to the end of the line
//   STRINGTABLE
//     100 "Reelforge"
//   END
//   DIALOG 33888 0 0 309 176          id, then left, top, width, height in dialog units
//     CAPTION "Settings"
//     STYLE WS_POPUP | WS_SYSMENU | DS_SETFONT
//     EXSTYLE 0
//     FONT 8 "MS Shell Dlg"
//     CONTROL 1 BUTTON "OK" 10 150 50 14 BS_DEFPUSHBUTTON | WS_TABSTOP
//   END                                 CONTROL id class "text" x y cx cy [style] [EXSTYLE x]
//   MENU 131
//     POPUP "&File"
//       ITEM 10001 "&Open..."
//       ITEM 10002 "&Save" GRAYED CHECKED
//       SEPARATOR
//     END
//   END
//   ACCELERATORS 128
//     KEY VK_OEM_PLUS 32800 CONTROL     key: VK_ name, number or "A"; then command and modifiers
//   END
//   BITMAP 10001 "splash-100.bmp"       a picture file (PNG, BMP, JPEG) beside this file
//   ICON 128 "reelforge.png"            one picture, scaled to the size asked for
//   CURSOR 2080 "DragCopy.png" 0 0      a cursor picture and its hot spot in its pixels
//
// Numbers are decimal or 0x hexadecimal; styles and keys may also be the Windows names, joined
// with "|". Strings take \" \\ \n and \t escapes. Controls keep the template's order, which is
// the Tab order.
#include "platform/mfc/Resources.h"

#include "platform/mfc/WinControls.h"
#include "platform/win/Log.h"
#include "platform/win/NativePath.h"
#include "platform/win/Paths.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

namespace rf::mfc {

namespace {

// The names that may stand where a number is expected, styles and keys in one table built on first
// use. A name missing here is an unknown value to Parser::Value. PeekIsValue asks this table too,
// so a control whose style begins with an unlisted name is taken to have no style, and the name is
// then rejected as a dialog entry. A style newly used in a resource file must therefore be added
// here.
const std::map<std::string, DWORD>& Symbols() {
    static const std::map<std::string, DWORD> table = [] {
        std::map<std::string, DWORD> t{
            {"WS_POPUP", WS_POPUP},
            {"WS_CHILD", WS_CHILD},
            {"WS_VISIBLE", WS_VISIBLE},
            {"WS_DISABLED", WS_DISABLED},
            {"WS_CAPTION", WS_CAPTION},
            {"WS_BORDER", WS_BORDER},
            {"WS_DLGFRAME", WS_DLGFRAME},
            {"WS_VSCROLL", WS_VSCROLL},
            {"WS_HSCROLL", WS_HSCROLL},
            {"WS_SYSMENU", WS_SYSMENU},
            {"WS_THICKFRAME", WS_THICKFRAME},
            {"WS_MINIMIZEBOX", WS_MINIMIZEBOX},
            {"WS_MAXIMIZEBOX", WS_MAXIMIZEBOX},
            {"WS_GROUP", WS_GROUP},
            {"WS_TABSTOP", WS_TABSTOP},
            {"WS_CLIPCHILDREN", WS_CLIPCHILDREN},
            {"WS_CLIPSIBLINGS", WS_CLIPSIBLINGS},
            {"WS_EX_CLIENTEDGE", WS_EX_CLIENTEDGE},
            {"WS_EX_STATICEDGE", WS_EX_STATICEDGE},
            {"WS_EX_TOOLWINDOW", WS_EX_TOOLWINDOW},
            {"WS_EX_APPWINDOW", WS_EX_APPWINDOW},
            {"WS_EX_TOPMOST", WS_EX_TOPMOST},
            {"WS_EX_DLGMODALFRAME", WS_EX_DLGMODALFRAME},
            {"WS_EX_CONTROLPARENT", WS_EX_CONTROLPARENT},
            {"DS_SETFONT", DS_SETFONT},
            {"DS_MODALFRAME", DS_MODALFRAME},
            {"DS_FIXEDSYS", DS_FIXEDSYS},
            {"DS_CENTER", DS_CENTER},
            {"DS_CONTROL", DS_CONTROL},
            {"BS_PUSHBUTTON", BS_PUSHBUTTON},
            {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
            {"BS_CHECKBOX", BS_CHECKBOX},
            {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX},
            {"BS_RADIOBUTTON", BS_RADIOBUTTON},
            {"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON},
            {"BS_GROUPBOX", BS_GROUPBOX},
            {"BS_OWNERDRAW", BS_OWNERDRAW},
            {"BS_LEFT", BS_LEFT},
            {"BS_RIGHT", BS_RIGHT},
            {"BS_CENTER", BS_CENTER},
            {"ES_LEFT", ES_LEFT},
            {"ES_CENTER", ES_CENTER},
            {"ES_RIGHT", ES_RIGHT},
            {"ES_MULTILINE", ES_MULTILINE},
            {"ES_PASSWORD", ES_PASSWORD},
            {"ES_AUTOHSCROLL", ES_AUTOHSCROLL},
            {"ES_READONLY", ES_READONLY},
            {"ES_WANTRETURN", ES_WANTRETURN},
            {"ES_NUMBER", ES_NUMBER},
            {"CBS_SIMPLE", CBS_SIMPLE},
            {"CBS_DROPDOWN", CBS_DROPDOWN},
            {"CBS_DROPDOWNLIST", CBS_DROPDOWNLIST},
            {"CBS_OWNERDRAWFIXED", CBS_OWNERDRAWFIXED},
            {"CBS_OWNERDRAWVARIABLE", CBS_OWNERDRAWVARIABLE},
            {"CBS_AUTOHSCROLL", CBS_AUTOHSCROLL},
            {"CBS_SORT", CBS_SORT},
            {"CBS_HASSTRINGS", CBS_HASSTRINGS},
            {"SS_LEFT", SS_LEFT},
            {"SS_CENTER", SS_CENTER},
            {"SS_RIGHT", SS_RIGHT},
            {"SS_ICON", SS_ICON},
            {"SS_OWNERDRAW", SS_OWNERDRAW},
            {"SS_BITMAP", SS_BITMAP},
            {"SS_CENTERIMAGE", SS_CENTERIMAGE},
            {"SS_NOTIFY", SS_NOTIFY},
            {"VK_BACK", VK_BACK},
            {"VK_TAB", VK_TAB},
            {"VK_RETURN", VK_RETURN},
            {"VK_ESCAPE", VK_ESCAPE},
            {"VK_SPACE", VK_SPACE},
            {"VK_PRIOR", VK_PRIOR},
            {"VK_NEXT", VK_NEXT},
            {"VK_END", VK_END},
            {"VK_HOME", VK_HOME},
            {"VK_LEFT", VK_LEFT},
            {"VK_UP", VK_UP},
            {"VK_RIGHT", VK_RIGHT},
            {"VK_DOWN", VK_DOWN},
            {"VK_INSERT", VK_INSERT},
            {"VK_DELETE", VK_DELETE},
            {"VK_ADD", VK_ADD},
            {"VK_SUBTRACT", VK_SUBTRACT},
            {"VK_OEM_PLUS", VK_OEM_PLUS},
            {"VK_OEM_MINUS", VK_OEM_MINUS},
            {"VK_OEM_COMMA", VK_OEM_COMMA},
            {"VK_OEM_PERIOD", VK_OEM_PERIOD},
        };
        // Function key codes are consecutive and their names start at 1, so i = 4 makes VK_F5 =
        // VK_F1 + 4. The number pad names below start at 0 and need no shift.
        for (int i = 0; i < 12; ++i)
            t["VK_F" + std::to_string(i + 1)] = VK_F1 + i;
        for (int i = 0; i < 10; ++i)
            t["VK_NUMPAD" + std::to_string(i)] = VK_NUMPAD0 + i;
        return t;
    }();
    return table;
}

// quoted keeps a string apart from a word with the same letters, so the text "END" cannot close a
// block. line is where the token starts, for error messages.
struct Token {
    std::string text;
    bool quoted = false;
    int line = 0;
};

// Thrown by Tokenize, Parser and the Parse functions, and turned into a message by AddText. It
// does not derive from std::exception, so handlers for that type would let it through.
class ParseError {
public:
    ParseError(int line, std::string reason) : line(line), reason(std::move(reason)) {}
    int line;
    std::string reason;
};

// The one rule for blanks, shared by the separator test and the word loop: a character one
// treats as a blank and the other not would make an empty word that never advances.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Splits the text into words, quoted strings and "|" marks in one pass. Blanks and line ends
// separate tokens but leave none behind, so the grammar is free of line structure and a block may
// be laid out in any way.
std::vector<Token> Tokenize(const std::string& s) {
    std::vector<Token> out;
    int line = 1;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (IsBlank(c)) {
            ++i;
        } else if (c == '#') {
            // Stops at the line end without taking it, so the branch for '\n' still counts the
            // line.
            while (i < s.size() && s[i] != '\n')
                ++i;
        } else if (c == '|') {
            out.push_back({"|", false, line});
            ++i;
        } else if (c == '"') {
            Token t{"", true, line};
            ++i;
            for (;;) {
                // A bare line end inside a string is an error, so a forgotten quote is reported on
                // its own line and does not swallow the entries below it.
                if (i >= s.size() || s[i] == '\n')
                    throw ParseError(line, "unterminated string");
                if (s[i] == '"')
                    break;
                // An escaped n or t becomes a line feed or tab; any other character stands for
                // itself, which covers \" and \\. A backslash that ends the whole text is kept as
                // text, and the next step then reports the open string.
                if (s[i] == '\\' && i + 1 < s.size()) {
                    const char e = s[++i];
                    t.text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                } else {
                    t.text += s[i];
                }
                ++i;
            }
            ++i;
            out.push_back(std::move(t));
        } else {
            Token t{"", false, line};
            // The characters that stop a word are those the branches above handle, so a word here
            // has at least one character. Blanks are not needed around them: A|B gives three
            // tokens, and 12#note gives 12 and a comment.
            while (i < s.size() && !IsBlank(s[i]) && s[i] != '|' && s[i] != '"' && s[i] != '#')
                t.text += s[i++];
            out.push_back(std::move(t));
        }
    }
    return out;
}

// A cursor over the finished token list, passed by reference through the Parse functions so that
// each goes on where the last one stopped. The calls that take a token go through Peek, which
// throws at the end of the text; the PeekIs tests answer false there. A block with no END
// therefore ends in an error and not in an endless loop.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

    bool AtEnd() const { return m_pos >= m_tokens.size(); }
    // The reference stays valid while the parser lives, since the tokens do not change after
    // construction.
    const Token& Peek() const {
        if (AtEnd())
            throw ParseError(LastLine(), "unexpected end of text");
        return m_tokens[m_pos];
    }
    // Matches words only; a quoted string never counts as a keyword.
    bool PeekIs(const char* word) const {
        return !AtEnd() && !m_tokens[m_pos].quoted && m_tokens[m_pos].text == word;
    }
    Token Next() {
        Token t = Peek();
        ++m_pos;
        return t;
    }
    // Keywords and class names must be bare, so a string left over from a wrong entry is reported
    // here.
    std::string Word() {
        Token t = Next();
        if (t.quoted)
            throw ParseError(t.line, "a word was expected, not a string");
        return t.text;
    }
    std::wstring String() {
        Token t = Next();
        if (!t.quoted)
            throw ParseError(t.line, "a quoted string was expected, not '" + t.text + "'");
        return Utf8ToWide(t.text);
    }
    // Tells whether an optional value follows, without taking it. Only the first character is
    // checked for numbers, so 10x passes here and is rejected by Value. Reading w[0] relies on
    // Tokenize making no empty words.
    bool PeekIsValue() const {
        if (AtEnd() || m_tokens[m_pos].quoted)
            return false;
        const std::string& w = m_tokens[m_pos].text;
        return std::isdigit(static_cast<unsigned char>(w[0])) || w[0] == '-' ||
               Symbols().count(w) > 0;
    }
    // Names are looked up before numbers are tried. The result is wide enough for both a full
    // DWORD and a negative number; callers cast it down to their field.
    long long Value() {
        Token t = Next();
        if (t.quoted)
            throw ParseError(t.line, "a number was expected, not a string");
        if (auto it = Symbols().find(t.text); it != Symbols().end())
            return it->second;
        char* end = nullptr;
        // Base 0 picks the base from the prefix: 0x10 is 16, 10 is 10, and a leading 0 means
        // octal, so 010 is 8. The check of end rejects a number with anything after it, such as
        // 12px.
        const long long v = std::strtoll(t.text.c_str(), &end, 0);
        if (t.text.empty() || *end != '\0')
            throw ParseError(t.line, "unknown value '" + t.text + "'");
        return v;
    }
    // value ("|" value)*
    DWORD Flags() {
        // Values are joined with OR, so WS_CHILD | WS_VISIBLE | 0x1 sets all three. Reading stops
        // at the first token that is not "|" and leaves it for the caller, which is how an entry's
        // flags end without a mark.
        DWORD v = static_cast<DWORD>(Value());
        while (PeekIs("|")) {
            Next();
            v |= static_cast<DWORD>(Value());
        }
        return v;
    }
    // The line of the next unread token, or of the last one at the end of the text.
    int Line() const { return AtEnd() ? LastLine() : m_tokens[m_pos].line; }

private:
    int LastLine() const { return m_tokens.empty() ? 1 : m_tokens.back().line; }
    std::vector<Token> m_tokens;
    std::size_t m_pos = 0;
};

// Reads from the id to the matching END; the word DIALOG has already been taken. The entries may
// come in any order. A repeated CAPTION, STYLE, EXSTYLE or FONT replaces the earlier one, while
// each CONTROL adds an item.
DialogTemplate ParseDialog(Parser& p) {
    DialogTemplate d;
    d.id = static_cast<UINT>(p.Value());
    d.x = static_cast<int>(p.Value());
    d.y = static_cast<int>(p.Value());
    d.cx = static_cast<int>(p.Value());
    d.cy = static_cast<int>(p.Value());
    for (;;) {
        const std::string w = p.Word();
        if (w == "END")
            return d;
        if (w == "CAPTION") {
            d.caption = p.String();
        } else if (w == "STYLE") {
            d.style = p.Flags();
        } else if (w == "EXSTYLE") {
            d.exStyle = p.Flags();
        } else if (w == "FONT") {
            d.pointSize = static_cast<int>(p.Value());
            d.fontName = p.String();
        } else if (w == "CONTROL") {
            DialogItemTemplate item;
            item.id = static_cast<int>(p.Value());
            item.className = Utf8ToWide(p.Word());
            item.text = p.String();
            item.x = static_cast<int>(p.Value());
            item.y = static_cast<int>(p.Value());
            item.cx = static_cast<int>(p.Value());
            item.cy = static_cast<int>(p.Value());
            // The style may be left out. A following keyword such as CONTROL or END is not a
            // value, so it stays unread for the loop.
            if (p.PeekIsValue())
                item.style = p.Flags();
            // Line ends leave no token, so an EXSTYLE straight after a control's values belongs to
            // that control even on a new line. The dialog's own EXSTYLE has to come before the
            // controls.
            if (p.PeekIs("EXSTYLE")) {
                p.Next();
                item.exStyle = p.Flags();
            }
            d.items.push_back(std::move(item));
        } else {
            throw ParseError(p.Line(), "unknown dialog entry '" + w + "'");
        }
    }
}

// Reads entries up to the END of this level and takes that END.
std::vector<MenuItemTemplate> ParseMenuItems(Parser& p) {
    std::vector<MenuItemTemplate> items;
    for (;;) {
        const std::string w = p.Word();
        if (w == "END")
            return items;
        MenuItemTemplate item;
        if (w == "SEPARATOR") {
            item.flags = MF_SEPARATOR;
        } else if (w == "POPUP") {
            item.text = p.String();
            item.flags = MF_POPUP;
            // Each nested call consumes one END, the popup's own, so the next END belongs to the
            // level above. Nesting is limited only by the call stack.
            item.items = ParseMenuItems(p);
        } else if (w == "ITEM") {
            item.id = static_cast<UINT>(p.Value());
            item.text = p.String();
            // GRAYED and CHECKED may come in either order or be absent; the first other token is
            // left for the next entry.
            for (;;) {
                if (p.PeekIs("GRAYED"))
                    item.flags |= MF_GRAYED;
                else if (p.PeekIs("CHECKED"))
                    item.flags |= MF_CHECKED;
                else
                    break;
                p.Next();
            }
        } else {
            throw ParseError(p.Line(), "unknown menu entry '" + w + "'");
        }
        items.push_back(std::move(item));
    }
}

std::vector<AcceleratorTemplate> ParseAccelerators(Parser& p) {
    std::vector<AcceleratorTemplate> out;
    for (;;) {
        const std::string w = p.Word();
        if (w == "END")
            return out;
        if (w != "KEY")
            throw ParseError(p.Line(), "KEY was expected, not '" + w + "'");
        AcceleratorTemplate a;
        // All keys are virtual-key codes and not characters, whichever way they are written.
        a.flags = FVIRTKEY;
        if (p.Peek().quoted) {
            const std::wstring key = p.String();
            // Counted after conversion from UTF-8, so in wide characters and not in bytes.
            if (key.size() != 1)
                throw ParseError(p.Line(), "a quoted key is one character");
            // The virtual-key codes of letters are those of the capitals, so "a" and "A" both give
            // 0x41. Quoting matters for digits: KEY "5" is the 5 key, 0x35, while KEY 5 is the
            // code 5.
            a.key = static_cast<WORD>(std::towupper(key[0]));
        } else {
            a.key = static_cast<WORD>(p.Value());
        }
        a.command = static_cast<WORD>(p.Value());
        // The modifiers may come in any order, and repeating one changes nothing.
        for (;;) {
            if (p.PeekIs("CONTROL"))
                a.flags |= FCONTROL;
            else if (p.PeekIs("SHIFT"))
                a.flags |= FSHIFT;
            else if (p.PeekIs("ALT"))
                a.flags |= FALT;
            else
                break;
            p.Next();
        }
        out.push_back(a);
    }
}

// Keeps one entry per id. A known id gets the new item in its old position and a new id goes to
// the end, so the last definition wins. The list must hold pairs of id and item.
template <class List, class Item>
void Replace(List& list, UINT id, Item item) {
    for (auto& entry : list)
        if (entry.first == id) {
            entry.second = std::move(item);
            return;
        }
    list.emplace_back(id, std::move(item));
}

} // namespace

ResourceSet::ResourceSet() = default;
ResourceSet::~ResourceSet() = default;

// All or nothing: blocks are collected in the local lists, and the members are changed after the
// whole text has parsed. A text with an error leaves the set as it was. Later definitions replace
// earlier ones with the same id, within one text as well as between texts. folder is where
// relative file names start; empty leaves them as written.
bool ResourceSet::AddText(const std::string& utf8, std::string* error, const std::wstring& folder) {
    std::vector<DialogTemplate> dialogs;
    std::vector<MenuTemplate> menus;
    std::vector<std::pair<UINT, std::vector<AcceleratorTemplate>>> accelerators;
    std::vector<std::pair<UINT, std::wstring>> strings;
    std::vector<std::pair<UINT, std::wstring>> bitmaps, icons, pngs;
    std::vector<std::pair<UINT, CursorTemplate>> cursors;
    try {
        Parser p(Tokenize(utf8));
        while (!p.AtEnd()) {
            const std::string w = p.Word();
            if (w == "DIALOG") {
                dialogs.push_back(ParseDialog(p));
            } else if (w == "MENU") {
                MenuTemplate m;
                m.id = static_cast<UINT>(p.Value());
                m.items = ParseMenuItems(p);
                menus.push_back(std::move(m));
            } else if (w == "ACCELERATORS") {
                const UINT id = static_cast<UINT>(p.Value());
                accelerators.emplace_back(id, ParseAccelerators(p));
            } else if (w == "PNG") {
                const UINT id = static_cast<UINT>(p.Value());
                const std::wstring name = p.String();
                // An empty name joined to the folder would give the folder itself as the file, so
                // it is refused here.
                if (name.empty())
                    throw ParseError(p.Line(), "a raw resource needs a file name");
                // An absolute name replaces the folder in the join. The path is just recorded, so
                // a missing file goes unnoticed until something loads it.
                const std::filesystem::path file =
                    folder.empty() ? NativePath(name) : NativePath(folder) / NativePath(name);
                pngs.emplace_back(id, WidePath(file));
            } else if (w == "CURSOR") {
                const UINT id = static_cast<UINT>(p.Value());
                const std::wstring name = p.String();
                if (name.empty())
                    throw ParseError(p.Line(), "a cursor needs a file name");
                CursorTemplate cursor;
                cursor.file = WidePath(folder.empty() ? NativePath(name)
                                                      : NativePath(folder) / NativePath(name));
                // Both hot spot numbers are required; leaving them out is a parse error.
                cursor.hotX = static_cast<int>(p.Value());
                cursor.hotY = static_cast<int>(p.Value());
                cursors.emplace_back(id, std::move(cursor));
            } else if (w == "BITMAP" || w == "ICON") {
                // BITMAP and ICON share the syntax but go to separate lists, so both may use the
                // same id.
                const UINT id = static_cast<UINT>(p.Value());
                const std::wstring name = p.String();
                if (name.empty())
                    throw ParseError(p.Line(), "a picture needs a file name");
                const std::filesystem::path file =
                    folder.empty() ? NativePath(name) : NativePath(folder) / NativePath(name);
                (w == "BITMAP" ? bitmaps : icons).emplace_back(id, WidePath(file));
            } else if (w == "STRINGTABLE") {
                // At the end of the text PeekIs is false and Value throws, so a missing END is
                // reported as an unexpected end.
                while (!p.PeekIs("END")) {
                    const UINT id = static_cast<UINT>(p.Value());
                    strings.emplace_back(id, p.String());
                }
                p.Next();
            } else {
                throw ParseError(p.Line(), "unknown block '" + w + "'");
            }
        }
    } catch (const ParseError& e) {
        // Only errors in the text become a message and false; exceptions of other types pass on to
        // the caller.
        if (error)
            *error = "line " + std::to_string(e.line) + ": " + e.reason;
        return false;
    }
    // The old dialog is removed and the new one appended, so unlike with Replace a redefined
    // dialog or menu moves to the end. Pointers from the Find functions should not be kept across
    // this call, as the lists they point into change here.
    for (DialogTemplate& d : dialogs) {
        std::erase_if(m_dialogs, [&](const DialogTemplate& old) { return old.id == d.id; });
        m_dialogs.push_back(std::move(d));
    }
    for (MenuTemplate& m : menus) {
        std::erase_if(m_menus, [&](const MenuTemplate& old) { return old.id == m.id; });
        m_menus.push_back(std::move(m));
    }
    for (auto& [id, table] : accelerators)
        Replace(m_accelerators, id, std::move(table));
    for (auto& [id, text] : strings)
        Replace(m_strings, id, std::move(text));
    for (auto& [id, file] : bitmaps)
        Replace(m_bitmaps, id, std::move(file));
    for (auto& [id, file] : icons)
        Replace(m_icons, id, std::move(file));
    for (auto& [id, file] : pngs)
        Replace(m_pngs, id, std::move(file));
    for (auto& [id, cursor] : cursors)
        Replace(m_cursors, id, std::move(cursor));
    return true;
}

bool ResourceSet::AddFile(const std::wstring& path, std::string* error) {
    // Binary mode passes the bytes on unchanged; the carriage returns of Windows line ends count
    // as blanks in Tokenize.
    std::ifstream in(NativePath(path), std::ios::binary);
    if (!in) {
        if (error)
            *error = "cannot open " + WideToUtf8(path);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // The file's own folder goes along, so its pictures are found beside it wherever the program
    // was started. An empty file has no tokens and succeeds without adding anything.
    if (!AddText(text.str(), error, WidePath(NativePath(path).parent_path()))) {
        if (error)
            *error = WideToUtf8(path) + ", " + *error;
        return false;
    }
    return true;
}

// A search from the front; ids are unique in the list, so the first match is the only one. The
// result points into the set and stays owned by it, as with the other Find functions.
const DialogTemplate* ResourceSet::FindDialog(UINT id) const {
    for (const DialogTemplate& d : m_dialogs)
        if (d.id == id)
            return &d;
    return nullptr;
}

const MenuTemplate* ResourceSet::FindMenu(UINT id) const {
    for (const MenuTemplate& m : m_menus)
        if (m.id == id)
            return &m;
    return nullptr;
}

const std::vector<AcceleratorTemplate>* ResourceSet::FindAccelerators(UINT id) const {
    for (const auto& [key, table] : m_accelerators)
        if (key == id)
            return &table;
    return nullptr;
}

const std::wstring* ResourceSet::FindString(UINT id) const {
    for (const auto& [key, text] : m_strings)
        if (key == id)
            return &text;
    return nullptr;
}

const std::wstring* ResourceSet::FindPicture(PictureKind kind, UINT id) const {
    // Both lists have the same type, so the choice yields a reference and not a copy. A copy would
    // end with the loop and leave the returned pointer dangling.
    for (const auto& [key, file] : kind == PictureKind::Bitmap ? m_bitmaps : m_icons)
        if (key == id)
            return &file;
    return nullptr;
}

const CursorTemplate* ResourceSet::FindCursor(UINT id) const {
    for (const auto& [key, cursor] : m_cursors)
        if (key == id)
            return &cursor;
    return nullptr;
}

const std::wstring* ResourceSet::FindRaw(const std::wstring& type, UINT id) const {
    // PNG is the one raw type the files can define, and the comparison is case-sensitive.
    if (type != L"PNG")
        return nullptr;
    for (const auto& [key, file] : m_pngs)
        if (key == id)
            return &file;
    return nullptr;
}

// The first call finds and reads all the files, and later calls return the same set. The static's
// initialisation makes other threads wait until the first has finished. With no usable folder the
// set is simply empty, and lookups in it give null.
ResourceSet& ProgramResources() {
    static const std::unique_ptr<ResourceSet> set = [] {
        auto s = std::make_unique<ResourceSet>();
        namespace fs = std::filesystem;
        fs::path folder = NativePath(GetProgramFolder()) / "resources";
        // The error code keeps is_directory from throwing; a folder that cannot be examined counts
        // as absent and the fallback is used.
        std::error_code ec;
        if (!fs::is_directory(folder, ec))
            folder = fs::path(RF_RESOURCES_FALLBACK);
        std::vector<fs::path> files;
        // Stepping through a folder throws on a read error even with an error code given.
        try {
            for (const auto& entry : fs::directory_iterator(folder, ec))
                if (entry.path().extension() == ".rfres")
                    files.push_back(entry.path());
        } catch (const std::exception& e) {
            LogError("resources", "list %s: %s", folder.c_str(), e.what());
        }
        // A directory is listed in no particular order. Sorting makes overrides the same on every
        // start: with a.rfres and b.rfres defining one id, b wins.
        std::sort(files.begin(), files.end());
        // What the standard library throws must not end the program before its window: a
        // resource file that cannot be read is logged and the program starts without it.
        for (const fs::path& f : files) {
            std::string error;
            try {
                // A file with a syntax error adds nothing, and the loop goes on with the next
                // file.
                if (!s->AddFile(WidePath(f), &error))
                    LogError("resources", "load %s", error.c_str());
            } catch (const std::exception& e) {
                LogError("resources", "load %s: %s", f.c_str(), e.what());
            }
        }
        return s;
    }();
    return *set;
}

} // namespace rf::mfc

// Copies as much as fits and always terminates what it copies: 10 characters with bufferMax 5 give
// 4 plus the terminator, and 4 is returned. An unknown id returns 0 and leaves the buffer
// untouched, whereas an empty string also returns 0 but writes the terminator.
int LoadString(HINSTANCE, UINT id, LPWSTR buffer, int bufferMax) {
    const std::wstring* text = rf::mfc::ProgramResources().FindString(id);
    if (!text || !buffer || bufferMax <= 0)
        return 0;
    const int n = std::min(static_cast<int>(text->size()), bufferMax - 1);
    std::copy_n(text->data(), n, buffer);
    buffer[n] = L'\0';
    return n;
}

// --- raw resources

struct RfResourceInfo {
    // Identifies the record: FindResource shares one record among ids that name the same file.
    std::wstring file;
    // Guards bytes and readable, which are written once in LoadResource and not changed again.
    std::once_flag read;
    std::vector<BYTE> bytes;
    // Tells a file that could not be opened from one that is empty.
    bool readable = false;
};

namespace {

// Covers the list of records, not their contents, for which each record has its own once_flag.
std::mutex g_rawMutex;
// One record per resource file, kept for the process like a module's mapped resources.
std::vector<std::unique_ptr<RfResourceInfo>>& RawRecords() {
    static std::vector<std::unique_ptr<RfResourceInfo>> records;
    return records;
}

} // namespace

HRSRC FindResource(HMODULE, LPCWSTR name, LPCWSTR type) {
    const auto id = reinterpret_cast<std::uintptr_t>(name);
    // Only ids from 1 to 0xFFFF are accepted; a larger value is the address of a string name. type
    // is read as a string below, so it must point to one.
    if (!type || id == 0 || id > 0xFFFF)
        return nullptr;
    std::lock_guard lock(g_rawMutex);
    const std::wstring* file = rf::mfc::ProgramResources().FindRaw(type, UINT(id));
    if (!file)
        return nullptr;
    // Returning the existing record means a file is read once however often it is asked for.
    // Records are held by pointer, so handles stay valid when the list grows. The file is not
    // opened yet, so a handle does not prove that it can be read.
    for (const auto& r : RawRecords())
        if (r->file == *file)
            return r.get();
    RawRecords().push_back(std::make_unique<RfResourceInfo>());
    RawRecords().back()->file = *file;
    return RawRecords().back().get();
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    if (!resource)
        return nullptr;
    // The first caller reads the file while others with the same record wait. A failed open
    // returns normally from the lambda and so counts as done: it is logged once and not tried
    // again, and later calls give null.
    std::call_once(resource->read, [resource] {
        std::ifstream in(NativePath(resource->file), std::ios::binary);
        if (!in) {
            LogError("mfc", "raw resource %s: cannot open", NativePath(resource->file).c_str());
            return;
        }
        resource->bytes.assign(std::istreambuf_iterator<char>(in), {});
        resource->readable = true;
    });
    // The loaded handle is the record itself under another type, which LockResource casts back. No
    // separate memory is made for it.
    return resource->readable ? static_cast<HGLOBAL>(resource) : nullptr;
}

// The pointer stays valid for the rest of the run, since records are neither removed nor read
// again. For an empty file it may be null, so the size should be checked as well.
LPVOID LockResource(HGLOBAL loaded) {
    auto* r = static_cast<RfResourceInfo*>(loaded);
    return r && r->readable ? r->bytes.data() : nullptr;
}

// The size is known once LoadResource has read the file; asked before that, or after a failed
// read, the answer is 0.
DWORD SizeofResource(HMODULE, HRSRC resource) {
    return resource && resource->readable ? DWORD(resource->bytes.size()) : 0;
}
