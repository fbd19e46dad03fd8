/*
 * Lays out text with Qt and answers questions about its size, lines and hit positions. Relayout is
 * the centre: it picks the font, cuts the text where trimming asks for it, breaks it into lines
 * and aligns them, leaving lines_ with one entry per line of the QTextLayout. The constructor and
 * the setters run it, so the queries only read its results. lines_ is in DIPs while the
 * QTextLayout works in layout units, and unit_ converts between the two. For drawing, the
 * installed function pointer leads to RenderLayout, which has the layout paint itself into a
 * coverage mask.
 */
#include "platform/d2d/DWriteFamilies.h"
#include "platform/d2d/DWriteObjects.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QTextLine>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace rfdwrite {

namespace {

// DIPs per layout unit. Text is laid out with the screen's fonts, as the DC layer measures, so
// that the two agree. The font system keeps only whole pixel sizes, so a fractional size is
// laid out enlarged and scaled back down, which keeps it from being rounded.
double UnitOf(const FormatProperties& props) {
    constexpr double kEnlarge = 16;
    // Size 12 gives 1, size 13.5 gives 1/16. The tolerance keeps float noise around a whole size
    // from triggering the enlargement.
    return std::abs(props.size - std::round(props.size)) < 1e-6 ? 1.0 : 1.0 / kEnlarge;
}

QFont FontOf(const FormatProperties& props) {
    QFont font;
    const std::wstring installed = CanonicalFamilyName(props.family);
    // A family that is not installed is passed on under its own name, which leaves the choice of a
    // substitute to Qt.
    font.setFamily(QString::fromStdWString(installed.empty() ? props.family : installed));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(int(props.weight), 1, 1000)));
    font.setStyle(props.style == DWRITE_FONT_STYLE_ITALIC    ? QFont::StyleItalic
                  : props.style == DWRITE_FONT_STYLE_OBLIQUE ? QFont::StyleOblique
                                                             : QFont::StyleNormal);
    // Percentages indexed by the stretch value. Entry 0, undefined, equals entry 5, normal.
    static constexpr int kStretch[10] = {100, 50, 62, 75, 87, 100, 112, 125, 150, 200};
    font.setStretch(kStretch[std::clamp(int(props.stretch), 0, 9)]);
    // Size 13.5 becomes 13.5 * 16 = 216 pixels, which the 1/16 unit scales back to 13.5. The lower
    // bound of 1 matters for sizes below half a pixel, since Qt needs a pixel size above 0.
    font.setPixelSize(std::max(1, int(std::lround(props.size / UnitOf(props)))));
    return font;
}

// One SetUnderline or SetStrikethrough call, kept so that each new layout can apply it again.
struct Range {
    UINT32 start, length;
    bool underline; // else strikethrough
    bool on;
};

class CTextLayout final : public FormatMethods<IDWriteTextLayout> {
public:
    CTextLayout(QString text, const FormatProperties& props, FLOAT maxWidth, FLOAT maxHeight)
        : FormatMethods(props), text_(std::move(text)), maxWidth_(maxWidth), maxHeight_(maxHeight) {
        // Needed here because the base constructor does not call FormatChanged; without it the
        // queries would find no layout.
        Relayout();
    }

    HRESULT QueryInterface(REFIID iid, void** out) override {
        return rfd2d::QueryFor<IDWriteTextLayout, IDWriteTextFormat>(this, iid, out);
    }

    HRESULT SetMaxWidth(FLOAT w) override {
        // The negated test refuses NaN along with negative widths. Zero is allowed.
        if (!(w >= 0))
            return E_INVALIDARG;
        maxWidth_ = w;
        Relayout();
        return S_OK;
    }
    HRESULT SetMaxHeight(FLOAT h) override {
        if (!(h >= 0))
            return E_INVALIDARG;
        maxHeight_ = h;
        Relayout();
        return S_OK;
    }
    FLOAT GetMaxWidth() override { return maxWidth_; }
    FLOAT GetMaxHeight() override { return maxHeight_; }

    HRESULT SetUnderline(BOOL on, DWRITE_TEXT_RANGE range) override {
        // Calls accumulate in order: switching an underline off adds a range with on = false and
        // does not remove the earlier one.
        ranges_.push_back({range.startPosition, range.length, true, on != FALSE});
        Relayout();
        return S_OK;
    }
    HRESULT SetStrikethrough(BOOL on, DWRITE_TEXT_RANGE range) override {
        ranges_.push_back({range.startPosition, range.length, false, on != FALSE});
        Relayout();
        return S_OK;
    }

    HRESULT GetMetrics(DWRITE_TEXT_METRICS* m) override {
        if (!m)
            return E_INVALIDARG;
        *m = DWRITE_TEXT_METRICS{};
        float left = std::numeric_limits<float>::max();
        for (const LineInfo& l : lines_) {
            m->width = std::max(m->width, l.width);
            m->widthIncludingTrailingWhitespace =
                std::max(m->widthIncludingTrailingWhitespace, l.widthWithSpaces);
            left = std::min(left, l.x);
        }
        // Without lines, left still holds the largest float and must not be reported.
        m->left = lines_.empty() ? 0 : left;
        m->top = top_;
        m->height = height_;
        m->layoutWidth = maxWidth_;
        m->layoutHeight = maxHeight_;
        m->maxBidiReorderingDepth = 1;
        m->lineCount = UINT32(lines_.size());
        return S_OK;
    }

    HRESULT GetLineMetrics(DWRITE_LINE_METRICS* metrics, UINT32 maxCount,
                           UINT32* actualCount) override {
        // Set before the size check, so a caller can pass maxCount 0 to learn how many entries to
        // allocate and then call again.
        if (actualCount)
            *actualCount = UINT32(lines_.size());
        if (maxCount < lines_.size() || (!metrics && !lines_.empty()))
            return E_NOT_SUFFICIENT_BUFFER;
        for (size_t i = 0; i < lines_.size(); ++i) {
            const LineInfo& l = lines_[i];
            metrics[i] = DWRITE_LINE_METRICS{UINT32(l.length),  UINT32(l.trailingSpaces),
                                             UINT32(l.newline), l.height,
                                             l.baseline,        l.trimmed ? TRUE : FALSE};
        }
        return S_OK;
    }

    HRESULT HitTestTextPosition(UINT32 pos, BOOL trailing, FLOAT* px, FLOAT* py,
                                DWRITE_HIT_TEST_METRICS* hit) override {
        if (!px || !py || !hit)
            return E_INVALIDARG;
        const int n = int(text_.size());
        const int p = std::min<int>(int(pos), std::max(0, n));
        const size_t li = LineOf(p);
        if (lines_.empty()) {
            *px = *py = 0;
            *hit = DWRITE_HIT_TEST_METRICS{UINT32(p), 0, 0, top_, 0, 0, 0, FALSE, FALSE};
            return S_OK;
        }
        const LineInfo& l = lines_[li];
        const float x0 = XAt(li, p);
        // At the line's end there is no next character on the line, so the box gets zero width.
        const float x1 = p < l.start + l.length ? XAt(li, p + 1) : x0;
        // The position just after the last character is a valid caret place but covers no text:
        // its length is 0 and isText is FALSE.
        const bool isText = p < n;
        *px = trailing && isText ? x1 : x0;
        *py = l.y;
        *hit =
            DWRITE_HIT_TEST_METRICS{UINT32(p), isText ? 1u : 0u,      x0,   l.y, x1 - x0, l.height,
                                    0,         isText ? TRUE : FALSE, FALSE};
        return S_OK;
    }

    HRESULT HitTestPoint(FLOAT x, FLOAT y, BOOL* trailing, BOOL* inside,
                         DWRITE_HIT_TEST_METRICS* hit) override {
        if (!trailing || !inside || !hit)
            return E_INVALIDARG;
        if (lines_.empty()) {
            *trailing = FALSE;
            *inside = FALSE;
            *hit = DWRITE_HIT_TEST_METRICS{0, 0, 0, top_, 0, 0, 0, FALSE, FALSE};
            return S_OK;
        }
        size_t li = 0;
        // Stops at the last line at the latest, so a point above the text uses the first line and
        // one below it uses the last; the test on y below then reports both as outside.
        while (li + 1 < lines_.size() && y >= lines_[li].y + lines_[li].height)
            ++li;
        const LineInfo& l = lines_[li];
        bool in = y >= l.y && y < l.y + l.height;
        int p = l.start;
        bool after = false;
        // Index of the line's last character before its separator. For a line with no characters,
        // or only the separator, it is start - 1, and the hit has length 0 and zero width.
        const int last = l.start + std::max(0, l.length - l.newline) - 1;
        if (last < l.start) {
            in = false;
        } else if (x < XAt(li, l.start)) {
            in = false;
        } else if (x >= XAt(li, last + 1)) {
            in = false;
            p = last;
            after = true;
        } else {
            // Finds the first character whose far edge lies beyond x. The branches above have
            // already dealt with points outside the line's ends.
            p = last;
            for (int i = l.start; i <= last; ++i)
                if (x < XAt(li, i + 1)) {
                    p = i;
                    break;
                }
            // The half nearer the far edge counts as trailing: for a character from 10 to 18, x =
            // 13 is leading and x = 14 is trailing.
            after = x >= (XAt(li, p) + XAt(li, p + 1)) / 2;
        }
        const float x0 = XAt(li, p), x1 = last >= l.start ? XAt(li, p + 1) : x0;
        *trailing = after ? TRUE : FALSE;
        *inside = in ? TRUE : FALSE;
        *hit = DWRITE_HIT_TEST_METRICS{
            UINT32(p), last >= l.start ? 1u : 0u,      x0,   l.y, x1 - x0, l.height,
            0,         last >= l.start ? TRUE : FALSE, FALSE};
        return S_OK;
    }

    // Coverage of the text drawn at origin under transform, row 0 = surface row 0.
    bool Render(D2D1_POINT_2F origin, const D2D1_MATRIX_3X2_F& t, UINT32 width, UINT32 height,
                BYTE* coverage) {
        if (lines_.empty() || !width || !height)
            return false;
        // Wraps the caller's buffer without copying, one byte per pixel and width bytes per row.
        // Nothing is cleared here, so the buffer must arrive zeroed, as DrawTextLayout passes it.
        // The painter is declared after the image so that it ends first.
        QImage mask(coverage, int(width), int(height), int(width), QImage::Format_Alpha8);
        QPainter p(&mask);
        if (!p.isActive())
            return false;
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setTransform(QTransform(t._11, t._12, t._21, t._22, t._31, t._32));
        // Painter transforms apply in reverse order of these calls: a point is scaled to DIPs,
        // moved by origin, then mapped by t. Swapping the translation and the scale would shrink
        // the origin as well.
        p.translate(origin.x, origin.y);
        p.scale(unit_, unit_);
        p.setPen(QColor(0, 0, 0, 255));
        // Drawn at zero because Relayout has already put the alignment offsets into the line
        // positions.
        layout_->draw(&p, QPointF(0, 0));
        return true;
    }

private:
    struct LineInfo {
        // One laid-out line. start and length index the laid-out text, and length includes the
        // trailing spaces and the separator; the float values are in DIPs.
        int start = 0, length = 0, trailingSpaces = 0, newline = 0;
        float x = 0, y = 0, width = 0, widthWithSpaces = 0, height = 0, baseline = 0;
        bool trimmed = false;
    };

    void FormatChanged() override { Relayout(); }

    size_t LineOf(int pos) const {
        // A position on a boundary belongs to the later line: with lines covering 0-4 and 5-8,
        // position 5 is on the second. The end of the text, 9, matches none and falls to the last
        // line.
        for (size_t i = 0; i < lines_.size(); ++i)
            if (pos < lines_[i].start + lines_[i].length)
                return i;
        return lines_.empty() ? 0 : lines_.size() - 1;
    }

    // The x of the caret before the character at pos on line li, in layout coordinates.
    float XAt(size_t li, int pos) const {
        const QTextLine line = layout_->lineAt(int(li));
        return float((line.x() + line.cursorToX(pos)) * unit_);
    }

    QString Shown() const {
        // Text past the box is cut with an ellipsis only on single-line (unwrapped) layouts.
        QString shown = text_;
        if (props_.trimming == DWRITE_TRIMMING_GRANULARITY_NONE ||
            props_.wrapping != DWRITE_WORD_WRAPPING_NO_WRAP || shown.contains(u'\n'))
            return shown;
        const QFontMetricsF fm(FontOf(props_));
        // The metrics belong to the enlarged font, so the box must be in the same units: 100 DIPs
        // at unit 1/16 are 1600.
        const double width = maxWidth_ / UnitOf(props_);
        if (fm.horizontalAdvance(shown) <= width)
            return shown;
        // Without an ellipsis sign, characters are dropped from the end until the rest fits,
        // possibly down to an empty string.
        if (!props_.ellipsis) {
            while (!shown.isEmpty() && fm.horizontalAdvance(shown) > width)
                shown.chop(1);
            return shown;
        }
        return fm.elidedText(shown, Qt::ElideRight, width);
    }

    void Relayout() {
        const QFont font = FontOf(props_);
        unit_ = UnitOf(props_);
        QFont styled = font;
        QString shown = Shown();
        // Any difference from the full text means it was cut; each line then reports itself as
        // trimmed.
        trimmed_ = shown != text_;
        QString laidOut = shown;
        // One character replaces one character, so positions in laidOut equal those in shown.
        // QTextLayout breaks lines at the separator, not at a raw newline.
        laidOut.replace(u'\r', QChar::LineSeparator);
        laidOut.replace(u'\n', QChar::LineSeparator);
        layout_ = std::make_unique<QTextLayout>(laidOut, font);
        QList<QTextLayout::FormatRange> formats;
        for (const Range& r : ranges_) {
            QTextLayout::FormatRange f;
            f.start = int(r.start);
            // Callers may pass a huge length to mean the rest of the text; unclipped, it could
            // turn negative as an int.
            f.length = int(std::min<UINT32>(r.length, UINT32(laidOut.size())));
            if (r.underline)
                f.format.setFontUnderline(r.on);
            else
                f.format.setFontStrikeOut(r.on);
            formats << f;
        }
        layout_->setFormats(formats);
        QTextOption option;
        option.setWrapMode(props_.wrapping == DWRITE_WORD_WRAPPING_NO_WRAP
                               ? QTextOption::NoWrap
                               : QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout_->setTextOption(option);
        lines_.clear();
        // First pass: lines are stacked from 0 in layout units. Vertical alignment needs the total
        // height, so the final positions are set in a second pass.
        double y = 0;
        layout_->beginLayout();
        for (;;) {
            QTextLine line = layout_->createLine();
            if (!line.isValid())
                break;
            // Makes line.height() include the leading, so the step to the next line and the total
            // height do too.
            line.setLeadingIncluded(true);
            line.setLineWidth(maxWidth_ / unit_);
            line.setPosition(QPointF(0, y));
            LineInfo info;
            info.start = line.textStart();
            info.length = line.textLength();
            info.y = float(y * unit_);
            info.height = float(line.height() * unit_);
            // Half of any positive leading counts as space above the ascent: ascent 12 with
            // leading 2 gives a baseline of 13 at unit 1.
            info.baseline = float((line.ascent() + std::max<qreal>(0, line.leading()) / 2) * unit_);
            int end = info.start + info.length;
            // The separator is counted as the newline and kept out of both widths and the trailing
            // spaces.
            if (end > info.start && laidOut.at(end - 1) == QChar::LineSeparator) {
                info.newline = 1;
                --end;
            }
            int spaces = end;
            // "ab  " followed by a separator gives 2 trailing spaces and 1 newline. A line of
            // white space alone ends with width 0.
            while (spaces > info.start && laidOut.at(spaces - 1).isSpace())
                --spaces;
            info.trailingSpaces = end - spaces;
            // Qt counts the last line's trailing spaces in its natural width; measure to the
            // last character that is not white space instead.
            info.width = spaces > info.start
                             ? float((line.cursorToX(spaces) - line.cursorToX(info.start)) * unit_)
                             : 0.0f;
            info.widthWithSpaces =
                float((line.cursorToX(end) - line.cursorToX(info.start)) * unit_);
            // Keeps the width with spaces from ever being below the width without them.
            info.widthWithSpaces = std::max(info.widthWithSpaces, info.width);
            info.trimmed = trimmed_;
            lines_.push_back(info);
            y += line.height();
        }
        layout_->endLayout();
        height_ = float(y * unit_);
        // Alignment inside the box.
        for (size_t i = 0; i < lines_.size(); ++i) {
            LineInfo& l = lines_[i];
            float x = 0;
            // Uses the width without trailing spaces, so they do not shift the visible text. In a
            // box of 100, a line of 60 starts at 40 when trailing and at 20 when centred; an
            // unwrapped line of 120 centres at -10 and overhangs both sides.
            if (props_.textAlignment == DWRITE_TEXT_ALIGNMENT_TRAILING)
                x = maxWidth_ - l.width;
            else if (props_.textAlignment == DWRITE_TEXT_ALIGNMENT_CENTER)
                x = (maxWidth_ - l.width) / 2;
            l.x = x;
        }
        // Same rule vertically: text 20 high in a box of 50 starts at 30 for far and at 15 for
        // center, and text taller than the box gets a negative top.
        top_ = 0;
        if (props_.paragraphAlignment == DWRITE_PARAGRAPH_ALIGNMENT_FAR)
            top_ = maxHeight_ - height_;
        else if (props_.paragraphAlignment == DWRITE_PARAGRAPH_ALIGNMENT_CENTER)
            top_ = (maxHeight_ - height_) / 2;
        for (size_t i = 0; i < lines_.size(); ++i) {
            lines_[i].y += top_;
            // The QTextLayout must receive the same offsets as lines_, converted back to layout
            // units, or drawing and metrics would disagree.
            layout_->lineAt(int(i)).setPosition(QPointF(lines_[i].x / unit_, lines_[i].y / unit_));
        }
    }

    QString text_;
    FLOAT maxWidth_, maxHeight_;
    std::vector<Range> ranges_;
    std::unique_ptr<QTextLayout> layout_;
    std::vector<LineInfo> lines_;
    float height_ = 0, top_ = 0;
    bool trimmed_ = false;
    double unit_ = 1; // DIPs per layout unit
};

bool RenderLayout(IDWriteTextLayout* layout, D2D1_POINT_2F origin,
                  const D2D1_MATRIX_3X2_F& transform, UINT32 width, UINT32 height, BYTE* coverage) {
    auto* ours = dynamic_cast<CTextLayout*>(layout);
    // A layout of another class or a null buffer returns false, on which DrawTextLayout paints
    // nothing.
    return ours && coverage && ours->Render(origin, transform, width, height, coverage);
}

} // namespace

HRESULT NewTextLayout(const WCHAR* text, UINT32 length, const FormatProperties& props,
                      FLOAT maxWidth, FLOAT maxHeight, IDWriteTextLayout** layout) {
    if (!layout)
        return E_INVALIDARG;
    *layout = nullptr;
    // Null text is accepted only with length 0 and gives an empty layout. The negated tests also
    // refuse NaN sizes.
    if ((!text && length) || !(maxWidth >= 0) || !(maxHeight >= 0))
        return E_INVALIDARG;
    const QString s = text ? QString::fromWCharArray(text, qsizetype(length)) : QString();
    *layout = rfd2d::MakeCom<CTextLayout>(s, props, maxWidth, maxHeight).Detach();
    return S_OK;
}

void InstallTextRenderer() {
    // Registers a plain function pointer, so the 2-D context code can draw these layouts without
    // knowing their class.
    SetD2DTextCoverageRenderer(&RenderLayout);
}

} // namespace rfdwrite
