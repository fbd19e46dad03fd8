/*
 * Turns a string, a rectangle and DT_ flags into placed lines, an extent and a return value,
 * without drawing anything. LayOutText splits the text into paragraphs, strips the "&" prefixes,
 * wraps if asked, cuts lines that are too wide and only then aligns them, so each step works on
 * the text the previous one left. The underline index is carried along and remapped whenever a
 * line is split. Widths come from the TextMeasurer, and no state is kept between calls.
 */
#include "platform/mfc/detail/TextLayout.h"

#include "platform/mfc/WinGdi.h"

#include <algorithm>

namespace rf::mfc::detail {
namespace {

struct PrefixResult {
    std::wstring text;
    int underline = -1;
};

// "&x" underlines x, "&&" is one "&", a final lone "&" disappears.
PrefixResult StripPrefixes(std::wstring_view text) {
    PrefixResult r;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'&') {
            r.text.push_back(text[i]);
            continue;
        }
        if (i + 1 >= text.size())
            break;
        if (text[i + 1] == L'&') {
            r.text.push_back(L'&');
            ++i;
            continue;
        }
        // The index refers to the stripped text, where the marked character is about to be added:
        // "A&&B&C" becomes "A&BC" with underline 3. Only the first mark counts; later ones are
        // just removed.
        if (r.underline < 0)
            r.underline = static_cast<int>(r.text.size());
    }
    return r;
}

std::vector<std::wstring> SplitParagraphs(std::wstring_view text) {
    // Starting with one paragraph makes empty text yield one empty line, and "a\n" yield "a" and
    // an empty line.
    std::vector<std::wstring> out(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\r' || c == L'\n') {
            if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
            out.emplace_back();
        } else {
            out.back().push_back(c);
        }
    }
    return out;
}

// Greedy wrapping at spaces. A word wider than the line stays whole unless breakWords is set
// (DT_EDITCONTROL), in which case it is cut between characters.
// Kana, ideographs and full-width forms: Windows breaks a line before and after each of them,
// as Japanese and Chinese text has no spaces between words.
bool BreaksAroundItself(wchar_t ch) {
    return (ch >= 0x3000 && ch <= 0x9FFF) || (ch >= 0xF900 && ch <= 0xFAFF) ||
           (ch >= 0xFF00 && ch <= 0xFFEF);
}

// Adds words to a line while the text from pos still fits, and drops the spaces at the break. With
// one unit per character and a width of 3, "ab cd" gives "ab" and "cd": the second word would make
// 5 units, so the line ends at 2 and the next starts at 3.
std::vector<std::wstring> Wrap(const std::wstring& para, int width, bool breakWords,
                               const TextMeasurer& m) {
    std::vector<std::wstring> lines;
    size_t pos = 0;
    if (para.empty())
        return {std::wstring()};
    while (pos < para.size()) {
        size_t lineEnd = pos; // exclusive end of the text that fits
        size_t next = pos;    // where the next line starts
        size_t i = pos;
        while (i < para.size()) {
            size_t wordEnd = i;
            while (wordEnd < para.size() && para[wordEnd] != L' ') {
                if (BreaksAroundItself(para[wordEnd])) {
                    // Such a character is a word of its own when it comes first; otherwise the
                    // word ends just before it.
                    if (wordEnd == i)
                        ++wordEnd;
                    break;
                }
                ++wordEnd;
            }
            if (m.Width(std::wstring_view(para).substr(pos, wordEnd - pos)) > width &&
                lineEnd > pos)
                break; // this word goes to the next line
            lineEnd = wordEnd;
            size_t spaceEnd = wordEnd;
            while (spaceEnd < para.size() && para[spaceEnd] == L' ')
                ++spaceEnd;
            next = spaceEnd;
            i = spaceEnd;
            if (m.Width(std::wstring_view(para).substr(pos, lineEnd - pos)) > width)
                break; // a single word wider than the line
        }
        std::wstring line = para.substr(pos, lineEnd - pos);
        if (breakWords && m.Width(line) > width) {
            // At least one character is taken even if it doesn't fit, so that the loop advances.
            // At a width of 4, "abcdef" gives "abcd", and next is set back to the "e" so that the
            // rest isn't lost.
            size_t fit = 1;
            while (fit < line.size() &&
                   m.Width(std::wstring_view(line).substr(0, fit + 1)) <= width)
                ++fit;
            next = pos + fit;
            line.resize(fit);
        }
        lines.push_back(std::move(line));
        if (next <= pos)
            next = pos + 1;
        pos = next;
    }
    return lines;
}

} // namespace

std::wstring EndEllipsis(std::wstring_view text, int width, const TextMeasurer& m) {
    if (m.Width(text) <= width)
        return std::wstring(text);
    // Drops one character at a time until the dots fit too: at one unit per character and a width
    // of 5, "abcdef" becomes "ab...". With keep at 0 the dots are returned even if they are too
    // wide.
    size_t keep = text.size();
    while (keep > 0 &&
           m.Width(std::wstring(text.substr(0, keep)) + std::wstring(kEllipsis)) > width)
        --keep;
    return std::wstring(text.substr(0, keep)) + std::wstring(kEllipsis);
}

std::wstring WordEllipsis(std::wstring_view text, int width, const TextMeasurer& m) {
    if (m.Width(text) <= width)
        return std::wstring(text);
    // Candidate cuts: the end of every word, longest first.
    for (size_t end = text.size(); end > 0; --end) {
        const bool wordEnd = text[end - 1] != L' ' && (end == text.size() || text[end] == L' ');
        if (!wordEnd)
            continue;
        // At one unit per character and a width of 10, "one two six" is tried as "one two six..."
        // (14), then returned as "one two..." (10).
        std::wstring candidate = std::wstring(text.substr(0, end)) + std::wstring(kEllipsis);
        if (m.Width(candidate) <= width)
            return candidate;
    }
    // Not even the first word fits: it is cut like an end ellipsis.
    return EndEllipsis(text, width, m);
}

std::wstring PathEllipsis(std::wstring_view text, int width, const TextMeasurer& m) {
    if (m.Width(text) <= width)
        return std::wstring(text);
    const size_t sep = text.find_last_of(L"\\/");
    if (sep == std::wstring_view::npos)
        return EndEllipsis(text, width, m);
    const std::wstring_view head = text.substr(0, sep);
    // The tail keeps its separator. At one unit per character and a width of 12, "C:\docs\a.txt"
    // becomes "C:\...\a.txt": 3 of the head, 3 dots and 6 of the tail.
    const std::wstring tail(text.substr(sep));
    // Keep as much of the last component as possible: the head shrinks first.
    for (size_t keep = head.size(); keep > 0; --keep) {
        std::wstring candidate =
            std::wstring(head.substr(0, keep)) + std::wstring(kEllipsis) + tail;
        if (m.Width(candidate) <= width)
            return candidate;
    }
    // The tail stays whole here, so this result can be wider than the width.
    return std::wstring(kEllipsis) + tail;
}

TextLayout LayOutText(std::wstring_view text, const RECT& rc, UINT format, const TextMeasurer& m) {
    TextLayout layout;
    const int width = rc.right - rc.left;
    const int lineHeight = m.LineHeight();
    const bool single = (format & DT_SINGLELINE) != 0;

    std::wstring source(text);
    if (format & DT_EXPANDTABS)
        std::replace(source.begin(), source.end(), L'\t', L' ');

    std::vector<std::wstring> paragraphs;
    // Line breaks are removed without a space in their place: "a\r\nb" becomes "ab".
    if (single) {
        std::wstring joined;
        for (wchar_t c : source)
            if (c != L'\r' && c != L'\n')
                joined.push_back(c);
        paragraphs.push_back(std::move(joined));
    } else {
        paragraphs = SplitParagraphs(source);
    }

    std::vector<PrefixResult> lines;
    for (const std::wstring& para : paragraphs) {
        PrefixResult stripped =
            (format & DT_NOPREFIX) ? PrefixResult{para, -1} : StripPrefixes(para);
        if ((format & DT_WORDBREAK) && !single) {
            // Wrapping works on the stripped text; the underline survives on its line only.
            int offset = 0;
            for (std::wstring& piece :
                 Wrap(stripped.text, width, (format & DT_EDITCONTROL) != 0, m)) {
                // Wrap returns only text, so each piece is located again, searching from the end
                // of the previous one so that a repeated word isn't matched twice. For "ab &cd"
                // the underline is 3 in "ab cd"; the piece "cd" is found at 3, so its own
                // underline is 0.
                const size_t at = stripped.text.find(piece, static_cast<size_t>(offset));
                const int start = at == std::wstring::npos ? offset : static_cast<int>(at);
                int ul = -1;
                if (stripped.underline >= start &&
                    stripped.underline < start + static_cast<int>(piece.size()))
                    ul = stripped.underline - start;
                offset = start + static_cast<int>(piece.size());
                lines.push_back({std::move(piece), ul});
            }
        } else {
            lines.push_back(std::move(stripped));
        }
    }

    // An edit control shows no line that would only partly fit.
    if ((format & DT_EDITCONTROL) && !single && !(format & DT_CALCRECT) && lineHeight > 0) {
        // The division drops the partial line: a height of 45 with lines of 20 keeps 2. One line
        // stays even when the rectangle is lower than that.
        const int fitting = std::max(1, (rc.bottom - rc.top) / lineHeight);
        if (static_cast<int>(lines.size()) > fitting)
            lines.resize(static_cast<size_t>(fitting));
    }

    const bool anyEllipsis = format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS);
    int maxWidth = 0;
    for (PrefixResult& line : lines) {
        if (anyEllipsis && m.Width(line.text) > width) {
            std::wstring cut = (format & DT_PATH_ELLIPSIS)   ? PathEllipsis(line.text, width, m)
                               : (format & DT_WORD_ELLIPSIS) ? WordEllipsis(line.text, width, m)
                                                             : EndEllipsis(line.text, width, m);
            // In a text cut at its end to "ab...", only indexes 0 and 1 are still original
            // characters, so an underline at 2 or later is dropped rather than put under a dot.
            if (line.underline >= static_cast<int>(cut.size()) - static_cast<int>(kEllipsis.size()))
                line.underline = -1;
            line.text = std::move(cut);
        }
        maxWidth = std::max(maxWidth, m.Width(line.text));
    }

    const int total = static_cast<int>(lines.size()) * lineHeight;
    int y = rc.top;
    // Only a single line is placed vertically, and centring wins over bottom. With top 10, bottom
    // 50 and a line of 20, y is 20 and the result below is 30.
    if (single && (format & DT_VCENTER))
        y = (rc.top + rc.bottom - lineHeight) / 2;
    else if (single && (format & DT_BOTTOM))
        y = rc.bottom - lineHeight;

    for (PrefixResult& line : lines) {
        LaidOutLine out;
        // Measured before the text is moved out below, since the alignment needs it. A centred
        // line wider than the rectangle starts left of it.
        out.width = m.Width(line.text);
        out.x = rc.left;
        if (format & DT_CENTER)
            out.x = (rc.left + rc.right - out.width) / 2;
        else if (format & DT_RIGHT)
            out.x = rc.right - out.width;
        out.y = y;
        out.underline = line.underline;
        out.text = std::move(line.text);
        y += lineHeight;
        layout.lines.push_back(std::move(out));
    }

    layout.extent = rc;
    // The widest line is taken after any ellipsis cut, and the height counts from rc.top wherever
    // the line was placed.
    layout.extent.right = rc.left + maxWidth;
    layout.extent.bottom = rc.top + total;
    // With vertical placement Windows answers the offset of the text's bottom from the top.
    if (single && (format & (DT_VCENTER | DT_BOTTOM)) && !(format & DT_CALCRECT))
        layout.result =
            (layout.lines.empty() ? rc.top : layout.lines.back().y + lineHeight) - rc.top;
    else
        layout.result = total;
    return layout;
}

} // namespace rf::mfc::detail
