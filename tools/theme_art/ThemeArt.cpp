// theme_art: draws the pictures of the dark theme into <folder>/Dark/<100|125|150|200>/, one file
// per image slot with the slot's frame count and layout, and the watermark demonstration picture.
// Glyph icons are picked from the file name; frames show the states normal, hover, pressed or
// checked, and disabled in that order. With a resources folder it also draws the pattern bitmaps of
// the drawing layer there (with the program's icons), and with a profiles folder the list icons of
// the output profiles in its scale folders. Usage: theme_art <theme folder> [<resources folder>
// [<profiles folder>]]

#include "controls/ThemeSlots.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>

namespace {

// One picture of the theme: its file name below the scale folder, how many frames it holds, and
// whether they lie side by side (non-zero) or are stacked.
struct Slot {
    int slot;
    const char* file;
    int frames;
    int horizontal;
};

// The slot list takes two row macros. Passing this one for both puts the rows of both sorts into a
// single array, and the trailing comma makes each row an element of its initialiser. The Name
// argument is not needed here and is dropped.
#define RF_ART_ROW(slot, Name, file, frames, horizontal) {slot, file, frames, horizontal},
constexpr Slot kSlots[] = {RF_THEME_IMAGE_SLOTS(RF_ART_ROW, RF_ART_ROW)};
#undef RF_ART_ROW

// The first four are the state colours that StateColor chooses from. kRecord is the red of the
// record signs, and kPanel the dark ground of the scroll bars and wide buttons.
const QColor kNormal(0xBA, 0xC4, 0xCB);
const QColor kHover(0xFF, 0xFF, 0xFF);
const QColor kAccent(0x14, 0x73, 0xE6);
const QColor kDisabled(0x5A, 0x64, 0x6B);
const QColor kRecord(0xE0, 0x3A, 0x3A);
const QColor kPanel(0x2A, 0x33, 0x3A);

// The meaning of a frame depends on the length of the strip. Three frames are normal, hover,
// accent; four are normal, hover, disabled, accent; in a five-frame strip frames 3 and 4 both come
// out disabled. A single frame has the normal colour.
QColor StateColor(int frame, int frames) {
    if (frames == 1)
        return kNormal;
    switch (frame) {
    case 0:
        return kNormal;
    case 1:
        return kHover;
    case 2:
        // Four-frame strips are the image buttons': 2 the disabled look, 3 pressed or checked.
        return frames == 4 ? kDisabled : kAccent;
    default:
        return frames == 4 ? kAccent : kDisabled;
    }
}

// Finds a word anywhere in the name and ignores case, so "Lock" is also found in "Unlock" and
// "Banner" in "App_Banner". Every chain of Has tests in this program therefore depends on its
// order: the longer or more special word has to be asked for first.
bool Has(const QString& name, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (name.contains(QLatin1String(w), Qt::CaseInsensitive))
            return true;
    return false;
}

// The size of one frame at 100 %.
QSize FrameSize(const QString& name) {
    struct Rule {
        std::initializer_list<const char*> words;
        QSize size;
    };
    // The first rule with a matching word wins, so special names stand above general ones.
    // "Player_Volume_Slider_Top" must meet its own 4 x 94 rule before "Slider_Top" (4 x 6) or
    // "Player_" (28 x 28). The names arrive with their extension, which is why "Missing_Media."
    // with its dot leaves "Missing_Media_Effect" to a later rule.
    const Rule rules[] = {
        // The production wizard's left column beside its welcome page: 640 less the page's 420,
        // less the one-pixel border and inset on each side; from the title strip down to the
        // button band (520 - 30 - 60).
        {{"App_Banner"}, {217, 430}},
        {{"AboutDlg_Banner"}, {489, 95}},
        {{"Media_Bin_Empty"}, {160, 90}},
        {{"Media_Bin_Import"}, {180, 32}},
        {{"Audio_Thumnail_Default", "Invalid_Media", "Missing_Media."}, {120, 68}},
        {{"Behaviors_"}, {48, 16}},
        // Owners pass a channel picture's size as the channel length, so these are as long as
        // their sliders' channels: the window less the thumb (zoom slider and watermark opacity
        // 110 wide, position bar 330 wide, volume 106 high; thumbs 12).
        {{"Track_Slider_Channel_Left", "Track_Slider_Channel_Right",
          "Watermark_Slider_Opacity_Left", "Watermark_Slider_Opacity_Right"},
         {98, 6}},
        {{"Player_Slider_Left", "Player_Slider_Right"}, {318, 6}},
        // The preview's seek bar keeps 4-pixel caps at both ends and stretches the middle.
        {{"Preview_Slider_Left", "Preview_Slider_Right"}, {16, 6}},
        // The track-height slider stands upright in its 42-pixel window, thumb 10.
        {{"Track_Slider_Channel_Top", "Track_Slider_Channel_Bottom"}, {6, 32}},
        {{"Player_Volume_Slider_Top", "Player_Volume_Slider_Bottom"}, {4, 94}},
        // The audio recorder's level bar is as wide as its pane's bar at 100 %.
        {{"AudioRecorder_Volume_Left", "AudioRecorder_Volume_Right"}, {284, 8}},
        {{"Channel_Left", "Channel_Right", "Slider_Left", "Slider_Right", "Slider_Bottom",
          "Slider_Top", "Volume_Left", "Volume_Right", "Opacity_Left", "Opacity_Right"},
         {4, 6}},
        {{"Channel_Top", "Channel_Bottom"}, {6, 4}},
        {{"Button_Small"}, {10, 10}},
        {{"Slider_Head", "Slider_Button", "Opacity_Head"}, {12, 12}},
        {{"Slider_Flag"}, {10, 14}},
        {{"Hue_Slider_Header", "Arrow_Up", "Arrow_Down"}, {12, 8}},
        {{"ComboBox_Arrow"}, {12, 12}},
        // One strip per state along the bar: arrow, channel slice, thumb, channel slice, arrow.
        {{"Horizontal_Scroll"}, {80, 16}},
        {{"Vertical_Scroll"}, {16, 80}},
        {{"Timeline_Left", "Timeline_Right"}, {12, 20}},
        {{"Timeline_Playhead"}, {14, 20}},
        {{"Clip_Speed_Resize"}, {12, 16}},
        {{"Property_Switch"}, {36, 18}},
        {{"Fade_In", "Fade_Out"}, {24, 16}},
        {{"Thumbnail_", "CustomTooltip_", "Lock_Effect", "Missing_Media_Effect",
          "Freeze_Frame_Effect", "CaptionEdit_Option", "Dialog_Undo"},
         {16, 16}},
        {{"Msg_"}, {32, 32}},
        {{"AudioRecorder_Record", "AudioRecorder_Stop"}, {200, 36}},
        {{"CD_Left", "CD_Right", "Library_"}, {40, 40}},
        // The canvas tools sit in the lower title row with a 5-pixel margin all round; the zoom
        // box holds its "100%" text left of its drop-down arrow.
        {{"Caption_Edit", "Caption_Pan", "Caption_Crop"}, {18, 18}},
        {{"Caption_Percentage"}, {72, 22}},
        {{"Caption_Dimension"}, {26, 26}},
        {{"Caption_"}, {32, 28}},
        {{"Player_", "Preview_Play", "Preview_Pause", "Preview_FullScreen",
          "Preview_ExitFullScreen"},
         {28, 28}},
        {{"Track_Enable", "Track_Disable", "Track_Lock", "Track_Unlock", "Dialog_Close",
          "Canvas_Option_Lock", "Refresh", "Rotate", "Straw"},
         {20, 20}},
    };
    for (const Rule& r : rules)
        if (Has(name, r.words))
            return r.size;
    // Names without a rule are ordinary icons of 24 x 24.
    return {24, 24};
}

// Fixes the point type, so callers can write points as braced pairs of numbers without choosing
// between the overloads of drawLine.
void Line(QPainter& p, QPointF a, QPointF b) {
    p.drawLine(a, b);
}

// Fills with the colour of the current pen and ignores the brush, so the pen's colour is what a
// caller has to set first. No outline is drawn.
void Triangle(QPainter& p, QPointF a, QPointF b, QPointF c) {
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    p.fillPath(path, p.pen().color());
}

// The type is 70 % of the box height and at least 6 pixels: a box of 24 gives 16, the fraction
// being cut off. The painter keeps this font afterwards.
void Letter(QPainter& p, const QRectF& r, const QString& text, bool bold = true,
            bool italic = false, bool underline = false) {
    QFont f(QStringLiteral("Sans"));
    f.setPixelSize(std::max(6, static_cast<int>(r.height() * 0.7)));
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, text);
}

// The body takes the height from 45 % to 90 % of the box and is filled in the pen's colour; the
// shackle is stroked with the pen itself and so needs a visible one.
void Padlock(QPainter& p, const QRectF& r, bool open) {
    const QRectF body(r.left() + r.width() * 0.2, r.top() + r.height() * 0.45, r.width() * 0.6,
                      r.height() * 0.45);
    p.fillRect(body, p.pen().color());
    const QRectF shackle(r.left() + r.width() * 0.3, r.top() + r.height() * 0.1, r.width() * 0.4,
                         r.height() * 0.6);
    QPainterPath arc;
    arc.moveTo(shackle.left(), body.top() - (open ? r.height() * 0.12 : 0));
    // Angles run anticlockwise from three o'clock, so starting at 180 degrees and sweeping -180
    // goes from the left side over the top to the right. arcTo joins the start point to the arc
    // with a straight piece, which forms the left leg.
    arc.arcTo(shackle, 180, -180);
    arc.lineTo(shackle.right(), body.top());
    // Opening lifts the whole shackle by 8 % of the height, so the right leg, which ended on the
    // body at 45 %, now ends at 37 % and leaves a gap.
    if (open)
        arc.translate(0, -r.height() * 0.08);
    p.drawPath(arc);
}

void Eye(QPainter& p, const QRectF& r, bool crossed) {
    QPainterPath eye;
    const QPointF l(r.left() + r.width() * 0.1, r.center().y());
    const QPointF rt(r.right() - r.width() * 0.1, r.center().y());
    // Two curves between the same corner points form the lids. A quadratic curve reaches only half
    // way to its control point, so the controls sit near the top and bottom edges to give the eye
    // its height.
    eye.moveTo(l);
    eye.quadTo(QPointF(r.center().x(), r.top() + r.height() * 0.1), rt);
    eye.quadTo(QPointF(r.center().x(), r.bottom() - r.height() * 0.1), l);
    p.drawPath(eye);
    p.setBrush(p.pen().color());
    p.drawEllipse(r.center(), r.width() * 0.12, r.height() * 0.12);
    // The brush is cleared again because shapes drawn later with this painter are meant to be
    // outlines.
    p.setBrush(Qt::NoBrush);
    if (crossed)
        Line(p, r.topLeft() + QPointF(r.width() * 0.2, r.height() * 0.2),
             r.bottomRight() - QPointF(r.width() * 0.2, r.height() * 0.2));
}

void Speaker(QPainter& p, const QRectF& r, bool mute) {
    QPainterPath s;
    s.moveTo(r.left() + r.width() * 0.15, r.top() + r.height() * 0.38);
    s.lineTo(r.left() + r.width() * 0.32, r.top() + r.height() * 0.38);
    s.lineTo(r.left() + r.width() * 0.52, r.top() + r.height() * 0.2);
    s.lineTo(r.left() + r.width() * 0.52, r.top() + r.height() * 0.8);
    s.lineTo(r.left() + r.width() * 0.32, r.top() + r.height() * 0.62);
    s.lineTo(r.left() + r.width() * 0.15, r.top() + r.height() * 0.62);
    s.closeSubpath();
    p.fillPath(s, p.pen().color());
    // The silhouette above ends at 52 % of the width; the cross or the sound wave starts from this
    // line at 62 %.
    const double x = r.left() + r.width() * 0.62;
    if (mute) {
        Line(p, {x, r.top() + r.height() * 0.35},
             {x + r.width() * 0.22, r.top() + r.height() * 0.65});
        Line(p, {x, r.top() + r.height() * 0.65},
             {x + r.width() * 0.22, r.top() + r.height() * 0.35});
    } else {
        // drawArc counts in sixteenths of a degree. From -60 over a span of 120 the arc opens
        // evenly about three o'clock, so the wave faces away from the speaker.
        p.drawArc(QRectF(x - r.width() * 0.2, r.top() + r.height() * 0.3, r.width() * 0.3,
                         r.height() * 0.4),
                  -60 * 16, 120 * 16);
    }
}

// One glyph in r, in the painter's pen colour, chosen by the file name without its toolbar
// prefix ("Player_Volume" is a speaker, not a play sign).
void Glyph(QPainter& p, QString name, const QRectF& box) {
    for (const char* prefix : {"Player_", "Preview_"})
        if (name.startsWith(QLatin1String(prefix)))
            name = name.mid(static_cast<int>(std::strlen(prefix)));
    // An 18 % margin on each side: in a 24-pixel box the glyph gets a little over 15 pixels. Most
    // branches draw in r, while letters and drop-down arrows use the whole box.
    const QRectF r = box.adjusted(box.width() * 0.18, box.height() * 0.18, -box.width() * 0.18,
                                  -box.height() * 0.18);
    const QPointF c = r.center();
    const double w = r.width();
    const double h = r.height();
    // The direction is +1 or -1 and mirrors one drawing about the centre, so undo and redo match
    // exactly.
    auto arrow = [&](bool left) {
        const double dir = left ? -1 : 1;
        Line(p, {c.x() - dir * w * 0.4, c.y()}, {c.x() + dir * w * 0.4, c.y()});
        Line(p, {c.x() + dir * w * 0.4, c.y()}, {c.x() + dir * w * 0.1, c.y() - h * 0.3});
        Line(p, {c.x() + dir * w * 0.4, c.y()}, {c.x() + dir * w * 0.1, c.y() + h * 0.3});
    };
    // The shift is a fraction of the width. Plain play uses 0; the "next" sign uses -0.1, which
    // moves the tip back to 80 % of the width and leaves room for the bar at the right edge.
    auto play = [&](double shift) {
        Triangle(p, {r.left() + w * (0.25 + shift), r.top()},
                 {r.right() + w * (shift - 0.1), c.y()},
                 {r.left() + w * (0.25 + shift), r.bottom()});
    };
    // The first matching branch draws, so the order carries meaning. "Caption_Pan" and
    // "Caption_Crop" come before the general "Pan" and "Crop" far below, "Unlock" before "Lock",
    // "Arrow_Up" before "Arrow", and "Missing" before "Effect". Check a new word against all the
    // names that contain it, not only the one it is meant for.
    if (Has(name, {"Caption_Pan"})) {
        // Four arrows from the centre: the canvas is moved.
        Line(p, {c.x(), r.top()}, {c.x(), r.bottom()});
        Line(p, {r.left(), c.y()}, {r.right(), c.y()});
        const double a = w * 0.18;
        for (const QPointF& tip : {QPointF(c.x(), r.top()), QPointF(c.x(), r.bottom())}) {
            // The sign turns the two short strokes inwards from each tip: at the top tip they run
            // downwards and at the bottom tip upwards, so both arrow heads point out.
            const double dir = tip.y() < c.y() ? 1 : -1;
            Line(p, tip, tip + QPointF(-a, dir * a));
            Line(p, tip, tip + QPointF(a, dir * a));
        }
        for (const QPointF& tip : {QPointF(r.left(), c.y()), QPointF(r.right(), c.y())}) {
            const double dir = tip.x() < c.x() ? 1 : -1;
            Line(p, tip, tip + QPointF(dir * a, -a));
            Line(p, tip, tip + QPointF(dir * a, a));
        }
    } else if (Has(name, {"Caption_Crop"})) {
        // Two crossing corner marks.
        Line(p, {r.left() + w * 0.25, r.top()}, {r.left() + w * 0.25, r.bottom() - h * 0.25});
        Line(p, {r.left() + w * 0.25, r.bottom() - h * 0.25}, {r.right(), r.bottom() - h * 0.25});
        Line(p, {r.left(), r.top() + h * 0.25}, {r.right() - w * 0.25, r.top() + h * 0.25});
        Line(p, {r.right() - w * 0.25, r.top() + h * 0.25}, {r.right() - w * 0.25, r.bottom()});
    } else if (Has(name, {"Close"})) {
        Line(p, r.topLeft(), r.bottomRight());
        Line(p, r.topRight(), r.bottomLeft());
    } else if (Has(name, {"_Min", "Min."}) && !Has(name, {"Zoom"})) {
        // "Zoomin." ends like the minimise picture's name but is the plus below.
        Line(p, {r.left(), c.y() + h * 0.3}, {r.right(), c.y() + h * 0.3});
    } else if (Has(name, {"_Max", "Max."})) {
        p.drawRect(r);
    } else if (Has(name, {"Restore"}) && !Has(name, {"Animation"})) {
        p.drawRect(r.adjusted(w * 0.25, 0, 0, -h * 0.25));
        p.drawRect(r.adjusted(0, h * 0.25, -w * 0.25, 0));
    } else if (Has(name, {"Record"})) {
        // The fill is the same red in every frame; only the outline, drawn with the pen, shows the
        // state.
        p.setBrush(kRecord);
        p.drawEllipse(c, w * 0.35, h * 0.35);
        p.setBrush(Qt::NoBrush);
    } else if (Has(name, {"Pause"})) {
        p.fillRect(QRectF(r.left() + w * 0.2, r.top(), w * 0.2, h), p.pen().color());
        p.fillRect(QRectF(r.right() - w * 0.4, r.top(), w * 0.2, h), p.pen().color());
    } else if (Has(name, {"_Stop"})) {
        p.fillRect(r.adjusted(w * 0.2, h * 0.2, -w * 0.2, -h * 0.2), p.pen().color());
    } else if (Has(name, {"Next", "SeekRight", "FrameEnd"})) {
        // Shifted to the left so that the triangle does not run into the bar drawn next.
        play(-0.1);
        Line(p, {r.right(), r.top()}, {r.right(), r.bottom()});
    } else if (Has(name, {"Previous", "SeekLeft", "FrameHome"})) {
        Triangle(p, {r.right() - w * 0.15, r.top()}, {r.left() + w * 0.1, c.y()},
                 {r.right() - w * 0.15, r.bottom()});
        Line(p, {r.left(), r.top()}, {r.left(), r.bottom()});
    } else if (Has(name, {"Play"}) && !Has(name, {"SeekPlayhead"})) {
        play(0);
    } else if (Has(name, {"Unlock"})) {
        Padlock(p, r, true);
    } else if (Has(name, {"Lock"})) {
        Padlock(p, r, false);
    } else if (Has(name, {"Disable"})) {
        Eye(p, r, true);
    } else if (Has(name, {"Enable"})) {
        Eye(p, r, false);
    } else if (Has(name, {"Mute"})) {
        Speaker(p, r, true);
    } else if (Has(name, {"Volume"})) {
        Speaker(p, r, false);
    } else if (Has(name, {"Caption_Percentage"})) {
        // A box whose text the program writes; only its frame and arrow are drawn.
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        // The arrow is measured from the height of the box, not its width. At 72 x 22 its tip is
        // 11 pixels from the right edge, and the rest of the box stays free for the text.
        const double a = box.height() * 0.18;
        const QPointF tip(box.right() - box.height() * 0.5, box.center().y() + a * 0.5);
        Triangle(p, tip + QPointF(-a, -a), tip + QPointF(a, -a), tip);
    } else if (Has(name, {"Zoomin", "_Add"})) {
        Line(p, {c.x(), r.top()}, {c.x(), r.bottom()});
        Line(p, {r.left(), c.y()}, {r.right(), c.y()});
    } else if (Has(name, {"Zoomout", "Remove"})) {
        Line(p, {r.left(), c.y()}, {r.right(), c.y()});
    } else if (Has(name, {"Undo"})) {
        arrow(true);
    } else if (Has(name, {"Redo", "Share"})) {
        arrow(false);
    } else if (Has(name, {"Arrow_Up", "Header"})) {
        Triangle(p, {box.left(), box.bottom()}, {box.center().x(), box.top()}, box.bottomRight());
    } else if (Has(name, {"Arrow"})) {
        Triangle(p, box.topLeft() + QPointF(box.width() * 0.2, box.height() * 0.35),
                 box.topRight() + QPointF(-box.width() * 0.2, box.height() * 0.35),
                 {box.center().x(), box.bottom() - box.height() * 0.3});
    } else if (Has(name, {"Copy", "Transition", "Overlay"})) {
        p.drawRect(r.adjusted(0, 0, -w * 0.3, -h * 0.3));
        p.drawRect(r.adjusted(w * 0.3, h * 0.3, 0, 0));
    } else if (Has(name, {"Split", "Cut", "SeekPlayhead"})) {
        Line(p, {c.x(), r.top()}, {c.x(), r.bottom()});
        Triangle(p, {c.x() - w * 0.25, r.top()}, {c.x() + w * 0.25, r.top()},
                 {c.x(), r.top() + h * 0.3});
    } else if (Has(name, {"Paste", "Media_Thumb_View"})) {
        // Four squares in two rows: i % 2 is the column and i / 2 the row. Each is 45 % wide and
        // starts at 0 or 55 %, which leaves a gap of 10 %.
        for (int i = 0; i < 4; ++i)
            p.drawRect(QRectF(r.left() + (i % 2) * w * 0.55, r.top() + (i / 2) * h * 0.55, w * 0.45,
                              h * 0.45));
    } else if (Has(name, {"List_View", "Alignment", "Position", "Caption_Edit"})) {
        // Lines at 0, 1/3, 2/3 and the full height. The second and the fourth are 30 % shorter, so
        // they read as lines of text.
        for (int i = 0; i < 4; ++i)
            Line(p, {r.left(), r.top() + i * h / 3},
                 {r.right() - (i % 2) * w * 0.3, r.top() + i * h / 3});
    } else if (Has(name, {"Bold"})) {
        Letter(p, box, QStringLiteral("B"));
    } else if (Has(name, {"Italic"})) {
        Letter(p, box, QStringLiteral("I"), false, true);
    } else if (Has(name, {"Underline"})) {
        Letter(p, box, QStringLiteral("U"), false, false, true);
    } else if (Has(name, {"Help"})) {
        p.drawEllipse(r);
        Letter(p, r, QStringLiteral("?"));
    } else if (Has(name, {"Warning"})) {
        QPainterPath t;
        t.moveTo(c.x(), r.top());
        t.lineTo(r.bottomRight());
        t.lineTo(r.bottomLeft());
        t.closeSubpath();
        p.fillPath(t, QColor(0xFF, 0xC8, 0x2E));
        // This sign has colours of its own and changes the pen. That does not reach the next
        // frame, because Strip sets pen and brush again before each call of Glyph.
        p.setPen(QPen(Qt::black, std::max(1.0, w / 10)));
        Letter(p, r.adjusted(0, h * 0.2, 0, 0), QStringLiteral("!"));
    } else if (Has(name, {"Error", "Invalid", "Missing"})) {
        p.setBrush(QColor(0xC8, 0x33, 0x33));
        p.drawEllipse(r);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, std::max(1.0, w / 10)));
        Line(p, r.topLeft() + QPointF(w * 0.3, h * 0.3),
             r.bottomRight() - QPointF(w * 0.3, h * 0.3));
        Line(p, r.topRight() + QPointF(-w * 0.3, h * 0.3),
             r.bottomLeft() + QPointF(w * 0.3, -h * 0.3));
    } else if (Has(name, {"Snapshot", "Thumbnail_Video", "Library_Media", "Thumbnail_Image"})) {
        p.drawRect(r.adjusted(0, h * 0.2, 0, -h * 0.1));
        p.drawEllipse(QPointF(c.x(), c.y() + h * 0.05), w * 0.18, h * 0.18);
    } else if (Has(name, {"FullScreen", "Crop", "Dimension", "Pan"})) {
        // Corners pointing out; leaving full screen draws them pointing in.
        const bool exit = Has(name, {"Exit"});
        const double k = w * 0.3;
        for (QPointF corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()}) {
            double sx = corner.x() < c.x() ? 1 : -1;
            double sy = corner.y() < c.y() ? 1 : -1;
            // For leaving full screen the corner point moves inwards by k and both strokes turn
            // round. At the top left the angle then has its vertex at (k, k) and runs back to (0,
            // k) and (k, 0), so it points at the centre.
            if (exit) {
                corner += QPointF(sx * k, sy * k);
                sx = -sx;
                sy = -sy;
            }
            Line(p, corner, corner + QPointF(sx * k, 0));
            Line(p, corner, corner + QPointF(0, sy * k));
        }
    } else if (Has(name, {"Audio", "CD_", "Device"})) {
        p.drawEllipse(r);
        p.drawEllipse(c, w * 0.12, h * 0.12);
    } else if (Has(name, {"Refresh", "Rotate"})) {
        // The arc starts 30 degrees above three o'clock and covers 300 degrees, which leaves an
        // opening at the right; the arrow head sits above it.
        p.drawArc(r, 30 * 16, 300 * 16);
        Triangle(p, {r.right() - w * 0.2, r.top()}, {r.right() + w * 0.1, r.top() + h * 0.3},
                 {r.right() - w * 0.35, r.top() + h * 0.3});
        // The letter written in the ring is the character just before "Order" in the name, so a
        // name with "XOrder" gets an X. Without "Order" the position is negative and mid returns
        // an empty string, so only the ring and its arrow are drawn.
        if (Has(name, {"Rotate"}))
            Letter(p, r, name.mid(name.indexOf(QLatin1String("Order")) - 1, 1));
    } else if (Has(name, {"Library_Caption", "CaptionEdit_Option"})) {
        Letter(p, box, QStringLiteral("T"));
    } else if (Has(name, {"Kestra"})) {
        p.drawEllipse(r);
        Letter(p, r, Has(name, {"Message"}) ? QStringLiteral("!") : QStringLiteral("R"));
    } else if (Has(name, {"Fade_In"})) {
        Line(p, box.bottomLeft(), box.topRight());
    } else if (Has(name, {"Fade_Out"})) {
        Line(p, box.topLeft(), box.bottomRight());
    } else if (Has(name, {"Straw"})) {
        Line(p, r.bottomLeft(), c);
        p.drawEllipse(QPointF(c.x() + w * 0.15, c.y() - h * 0.15), w * 0.2, h * 0.2);
    } else if (Has(name, {"Filter", "Effect", "Switch"})) {
        p.drawEllipse(QPointF(c.x() - w * 0.15, c.y()), w * 0.3, h * 0.3);
        p.drawEllipse(QPointF(c.x() + w * 0.15, c.y()), w * 0.3, h * 0.3);
    } else if (Has(name, {"Animation", "Behavior", "Advance"})) {
        QPainterPath d;
        d.moveTo(c.x(), r.top());
        d.lineTo(r.right(), c.y());
        d.lineTo(c.x(), r.bottom());
        d.lineTo(r.left(), c.y());
        d.closeSubpath();
        p.drawPath(d);
    } else {
        // A plain dot for names that no branch above knows, so no slot gets an empty picture from
        // here.
        p.setBrush(p.pen().color());
        p.drawEllipse(c, w * 0.25, h * 0.25);
        p.setBrush(Qt::NoBrush);
    }
}

// A piece of a slider or scroll bar: a filled rounded part, brighter by state.
void SliderPart(QPainter& p, const QString& name, const QRectF& box, const QColor& color) {
    // Draws one frame. Only heads, buttons and flags use the state colour passed in; the channel
    // pieces below take their colour from the name.
    p.setPen(Qt::NoPen);
    if (Has(name, {"Head", "Button", "Flag"})) {
        p.setBrush(color);
        if (Has(name, {"Flag"})) {
            QPainterPath f;
            f.moveTo(box.left(), box.top());
            f.lineTo(box.right(), box.top());
            f.lineTo(box.right(), box.bottom() - box.height() * 0.35);
            f.lineTo(box.center().x(), box.bottom());
            f.lineTo(box.left(), box.bottom() - box.height() * 0.35);
            f.closeSubpath();
            p.drawPath(f);
        } else {
            p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
        }
    } else {
        // The left and bottom pieces are the part of the channel already passed and are lit; the
        // right and top pieces are the rest. An upright slider therefore fills from the bottom up.
        p.setBrush(Has(name, {"Left", "Bottom"}) ? kAccent : kDisabled);
        // Round ends of the channel's thickness, however long the channel.
        const double radius = std::min(box.width(), box.height()) / 3;
        p.drawRoundedRect(box, radius, radius);
    }
}

// The type is a quarter of the image height, so the banner keeps its look at each scale: 95 pixels
// high gives 23-pixel letters.
void Banner(QImage& image, const QString& text) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, image.width(), image.height());
    g.setColorAt(0, QColor(0x11, 0x17, 0x1C));
    g.setColorAt(1, QColor(0x18, 0x3B, 0x66));
    p.fillRect(image.rect(), g);
    p.setPen(kHover);
    QFont f(QStringLiteral("Sans"));
    f.setPixelSize(image.height() / 4);
    f.setBold(true);
    p.setFont(f);
    p.drawText(image.rect(), Qt::AlignCenter, text);
}

// The wizard's column: a dark gradient, a strip of film frames leading to a play mark, and the
// program's name under it.
void AppBanner(QImage& image) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // All measures below are fractions of these two, so the same drawing serves every scale
    // without a factor being passed in.
    const double w = image.width(), h = image.height();
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(0x18, 0x3B, 0x66));
    g.setColorAt(1, QColor(0x11, 0x17, 0x1C));
    p.fillRect(image.rect(), g);
    // A strip of three frames with sprocket holes.
    const QRectF strip(w * 0.18, h * 0.12, w * 0.64, h * 0.36);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x0B, 0x10, 0x14));
    p.drawRoundedRect(strip, w * 0.03, w * 0.03);
    const double hole = strip.width() * 0.06;
    p.setBrush(QColor(0x5A, 0x6B, 0x7A));
    // The holes repeat every 2.2 hole widths and stop before one would cross the lower edge. At
    // 217 x 430 a hole is about 8.3 wide, which gives eight on each side.
    for (double y = strip.top() + hole; y + hole < strip.bottom(); y += hole * 2.2) {
        p.drawRect(QRectF(strip.left() + hole * 0.6, y, hole, hole * 1.2));
        p.drawRect(QRectF(strip.right() - hole * 1.6, y, hole, hole * 1.2));
    }
    const QRectF inner = strip.adjusted(hole * 2.4, hole, -hole * 2.4, -hole);
    for (int i = 0; i < 3; ++i) {
        // Each picture takes a third of the inner height less 0.6 of a hole, half of that above
        // and half below, so neighbouring frames are 0.6 of a hole apart.
        const QRectF frame(inner.left(), inner.top() + inner.height() * i / 3.0 + hole * 0.3,
                           inner.width(), inner.height() / 3.0 - hole * 0.6);
        QLinearGradient f(frame.topLeft(), frame.bottomRight());
        f.setColorAt(0, QColor::fromHsv(200 + 20 * i, 150, 200));
        f.setColorAt(1, QColor::fromHsv(220 + 20 * i, 170, 110));
        p.setBrush(f);
        p.drawRect(frame);
    }
    // The play mark below the strip.
    const QPointF centre(w / 2, h * 0.62);
    const double r = w * 0.12;
    p.setBrush(kAccent);
    p.drawEllipse(centre, r, r);
    QPainterPath play;
    // The triangle reaches 0.35 r to the left but 0.55 r to the right. Its centre of mass is then
    // only 0.05 r off the middle, so it looks centred in the disc.
    play.moveTo(centre + QPointF(-r * 0.35, -r * 0.5));
    play.lineTo(centre + QPointF(r * 0.55, 0));
    play.lineTo(centre + QPointF(-r * 0.35, r * 0.5));
    play.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(play);
    p.setPen(kHover);
    QFont font(QStringLiteral("Sans"));
    font.setPixelSize(static_cast<int>(h / 17));
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(0, h * 0.74, w, h * 0.1), Qt::AlignCenter, QStringLiteral("Reelforge"));
}

// A library thumbnail: a gradient in two colours from the name, with a short label.
QImage Thumbnail(const QString& label, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    // The label decides the colours: the remainder by 360 is the first hue and the next base-360
    // digit the second. A hash of 1000 would give the hues 280 and 2. No seed is passed, so a
    // label does not change colour from one run to the next.
    const uint hash = qHash(label);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor::fromHsv(static_cast<int>(hash % 360), 140, 150));
    g.setColorAt(1, QColor::fromHsv(static_cast<int>((hash / 360) % 360), 160, 60));
    p.fillRect(image.rect(), g);
    // A half-transparent dark band over the lowest quarter keeps the white label readable on any
    // of the hues. At 120 x 68 it starts at y 51 and holds 9-pixel type.
    p.fillRect(QRect(0, size.height() * 3 / 4, size.width(), size.height() / 4),
               QColor(0, 0, 0, 120));
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Sans"));
    f.setPixelSize(std::max(7, size.height() / 7));
    p.setFont(f);
    p.drawText(QRect(2, size.height() * 3 / 4, size.width() - 4, size.height() / 4),
               Qt::AlignCenter, label);
    return image;
}

// The picture of a sound file in the media bin: a waveform over a dark ground, no words.
QImage AudioThumbnail(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x1E, 0x22, 0x2A));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double middle = size.height() / 2.0;
    const int bars = 23;
    // The bars share the middle 80 % of the width. Each fills the middle 60 % of its step, so gaps
    // remain between them.
    const double step = size.width() * 0.8 / bars;
    const double left = size.width() * 0.1;
    for (int i = 0; i < bars; ++i) {
        // An envelope that swells in the middle, with a fixed ripple so that every build matches.
        const double envelope = std::sin(3.14159265 * (i + 0.5) / bars);
        const double ripple = 0.55 + 0.45 * std::fabs(std::sin(i * 1.7));
        // At least one pixel up and down, so the quiet ends still show a bar. At a height of 68,
        // bar 11 has the envelope 1 and a ripple of about 0.62, which makes 34 * 0.75 * 0.62,
        // nearly 16 pixels each way.
        const double half = std::max(1.0, middle * 0.75 * envelope * ripple);
        p.fillRect(QRectF(left + i * step + step * 0.2, middle - half, step * 0.6, 2 * half),
                   kAccent);
    }
    return image;
}

// The label of a thumbnail: the file name after its first "_", without the extension.
QString LabelOf(const QString& base) {
    // "Media_Bin_Empty" gives "Bin Empty" and "Behaviors_In_Out" gives "In Out"; a name without an
    // underscore is used whole. Strip splits the result at its spaces to light the bars of a
    // behaviour, so the spaces matter.
    const int cut = base.indexOf(QLatin1Char('_'));
    QString label = cut >= 0 ? base.mid(cut + 1) : base;
    return label.replace(QLatin1Char('_'), QLatin1Char(' '));
}

// A scroll-bar state strip (0 disabled, 1 pressed, 2 hot, 3 normal) in the bar's layout, in
// 96-DPI units along the bar: arrow 0-17, channel 17-26, thumb 26-54 (caps 0-4 and 24-28, grip
// 8-20), channel 54-63, arrow 63-80.
void ScrollStrip(QPainter& p, const QRectF& box, int state, bool horizontal, double factor) {
    const QColor colors[] = {kDisabled, kAccent, kHover, kNormal};
    // This order is not the one StateColor uses, so Strip passes the frame number here and not a
    // colour. The mask keeps the index within the four entries.
    const QColor color = colors[state & 3];
    // Turns a stretch along the bar, in 96-DPI units, into a rectangle over the bar's full
    // thickness. At 150 % the thumb's 26 to 54 becomes 39 to 81 pixels from the start of the box.
    auto part = [&](double from, double to) {
        return horizontal ? QRectF(box.left() + from * factor, box.top(), (to - from) * factor,
                                   box.height())
                          : QRectF(box.left(), box.top() + from * factor, box.width(),
                                   (to - from) * factor);
    };
    p.setPen(Qt::NoPen);
    p.fillRect(box, kPanel);
    const double m = 4 * factor;
    for (const QRectF& arrow : {part(0, 17), part(63, 80)}) {
        // The first arrow piece starts at offset 0 and so has exactly the box's corner, which
        // makes comparing the fractions reliable. It points to the start of the bar and the other
        // one to the end.
        const bool first = arrow.left() == box.left() && arrow.top() == box.top();
        const QRectF a = arrow.adjusted(m, m, -m, -m);
        // Triangle fills with the pen's colour, so the pen has to be set even though no line is
        // stroked here.
        p.setPen(color);
        if (horizontal)
            Triangle(p,
                     first ? QPointF(a.left(), a.center().y()) : QPointF(a.right(), a.center().y()),
                     first ? a.topRight() : a.topLeft(), first ? a.bottomRight() : a.bottomLeft());
        else
            Triangle(p,
                     first ? QPointF(a.center().x(), a.top()) : QPointF(a.center().x(), a.bottom()),
                     first ? a.bottomLeft() : a.topLeft(), first ? a.bottomRight() : a.topRight());
    }
    const double inset = 3 * factor;
    // The thumb is inset by 3 units across the bar only; its length stays exactly 26 to 54, as the
    // layout above demands.
    const QRectF thumb = horizontal ? part(26, 54).adjusted(0, inset, 0, -inset)
                                    : part(26, 54).adjusted(inset, 0, -inset, 0);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(thumb, 3 * factor, 3 * factor);
    p.setPen(QPen(kPanel, factor));
    for (int i = 0; i < 3; ++i) {
        // The grip lines lie at 36, 40 and 44 along the bar, even about the thumb's middle at 40.
        // The stretch has no length, since only its position is used.
        const double at = 10 + 4 * i;
        const QRectF g = part(26 + at, 26 + at);
        if (horizontal)
            Line(p, QPointF(g.left(), thumb.top() + 2 * factor),
                 QPointF(g.left(), thumb.bottom() - 2 * factor));
        else
            Line(p, QPointF(thumb.left() + 2 * factor, g.top()),
                 QPointF(thumb.right() - 2 * factor, g.top()));
    }
    p.setPen(Qt::NoPen);
}

QImage Strip(const Slot& slot, const QString& base, double factor) {
    const QSize frame100 = FrameSize(base);
    // One frame is rounded to whole pixels first and then multiplied, so all frames of a strip are
    // equally large and start on a pixel. At 125 % a frame of 18 becomes 23 and four of them 92;
    // scaling the whole strip would give 90 and frames that do not divide evenly.
    const QSize frame(std::max(1, static_cast<int>(std::lround(frame100.width() * factor))),
                      std::max(1, static_cast<int>(std::lround(frame100.height() * factor))));
    const bool across = slot.horizontal != 0;
    const QSize whole(across ? frame.width() * slot.frames : frame.width(),
                      across ? frame.height() : frame.height() * slot.frames);
    QImage image(whole, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Asked before "Banner", which this name contains as well.
    if (Has(base, {"App_Banner"})) {
        AppBanner(image);
        return image;
    }
    if (Has(base, {"Banner"})) {
        Banner(image, QStringLiteral("Reelforge"));
        return image;
    }
    const QString label = LabelOf(QFileInfo(base).completeBaseName());
    // A resource file's name is no text for users: the audio kind gets a picture.
    if (Has(base, {"Audio_Thumnail_Default"}))
        return AudioThumbnail(whole).convertToFormat(QImage::Format_ARGB32);
    if (Has(base, {"Media_Bin_Empty"}))
        return Thumbnail(label, whole).convertToFormat(QImage::Format_ARGB32);
    if (Has(base, {"Behaviors_"})) {
        // Three bars for in, during and out; the parts the behaviour has are lit.
        QPainter p(&image);
        // Split into whole words, so a part lights only if it is named exactly. The label "In Out"
        // lights the first and the third bar. At 48 x 16 each bar is 14 wide, with one pixel free
        // on both sides.
        const QStringList parts = label.split(QLatin1Char(' '));
        const char* names[] = {"In", "During", "Out"};
        for (int i = 0; i < 3; ++i) {
            const QRectF bar(whole.width() * i / 3.0 + factor, whole.height() * 0.25,
                             whole.width() / 3.0 - 2 * factor, whole.height() * 0.5);
            p.fillRect(bar, parts.contains(QLatin1String(names[i])) ? kAccent : kDisabled);
        }
        return image;
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int k = 0; k < slot.frames; ++k) {
        // The box lies in the coordinates of the whole strip and nothing clips to it, so each
        // drawing has to stay inside its box or it shows up in the next frame.
        const QRectF box(across ? k * frame.width() : 0, across ? 0 : k * frame.height(),
                         frame.width(), frame.height());
        // The edit toolbar's two-frame strips show their disabled look in frame 1.
        const bool toolbarStrip =
            slot.frames == 2 && Has(base, {"Track_Undo", "Track_Redo", "Track_Split", "Track_Cut",
                                           "Track_Copy", "Track_Paste", "Track_Seek"});
        // StateColor would give frame 1 of a two-frame strip the hover colour, which is wrong for
        // the edit toolbar's strips.
        const QColor color = toolbarStrip && k == 1 ? kDisabled : StateColor(k, slot.frames);
        if (Has(base, {"Lock_Effect"})) {
            // A hatch tile drawn over locked tracks.
            p.setPen(QPen(QColor(0xFF, 0xFF, 0xFF, 90), factor));
            // The line runs from corner to corner, so repeated tiles join into unbroken diagonals.
            Line(p, box.bottomLeft(), box.topRight());
            continue;
        }
        // Scroll bars come before the slider test and hand over the frame number, because
        // ScrollStrip has its own order of states.
        if (Has(base, {"Scroll"})) {
            ScrollStrip(p, box, k, Has(base, {"Horizontal"}), factor);
            continue;
        }
        // These names have to be caught before Glyph, which would draw a speaker for
        // "Player_Volume_Slider_Top" because of the word "Volume".
        if (Has(base, {"Slider_", "Channel_", "Slider_Button", "Volume_Left", "Volume_Right"}) &&
            !Has(base, {"Player_Volume.png"})) {
            SliderPart(p, base, box, color);
            continue;
        }
        if (Has(base, {"Timeline_"})) {
            // A flag with a flat top and straight sides down to the middle, then a point at the
            // centre of the lower edge. The colours are fixed: blue for the playhead, yellow for
            // the two range marks.
            p.setPen(Qt::NoPen);
            p.setBrush(Has(base, {"Playhead"}) ? QColor(0x23, 0x86, 0xEC)
                                               : QColor(0xFF, 0xFF, 0x00));
            QPainterPath t;
            t.moveTo(box.topLeft());
            t.lineTo(box.topRight());
            t.lineTo(box.right(), box.center().y());
            t.lineTo(box.center().x(), box.bottom());
            t.lineTo(box.left(), box.center().y());
            t.closeSubpath();
            p.drawPath(t);
            continue;
        }
        if (Has(base, {"Media_Bin_Import", "AudioRecorder_Record", "AudioRecorder_Stop"})) {
            // A wide push button with a caption.
            p.setPen(Qt::NoPen);
            // The audio recorder's frame 2 is its disabled look; the media bin's, its highlight.
            const bool recorder = Has(base, {"AudioRecorder_"});
            // Frames 0 and 3 have the plain panel colour and frame 1 is blue. Frame 2 depends on
            // the owner, as noted above.
            p.setBrush(k == 3   ? kPanel
                       : k == 2 ? (recorder ? kPanel.darker(130) : kAccent)
                       : k == 1 ? QColor(0x2D, 0x73, 0xE5)
                                : kPanel);
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3 * factor, 3 * factor);
            // The media bin's and the audio recorder's buttons write their own labels over the
            // picture.
            if (Has(base, {"Media_Bin_Import", "AudioRecorder_Record", "AudioRecorder_Stop"}))
                continue;
            p.setPen(k == 3 ? kDisabled : kHover);
            Letter(p, box.adjusted(0, box.height() * 0.15, 0, -box.height() * 0.15), label, false);
            continue;
        }
        // Pen and brush are set anew for each frame because some glyphs change them. The line is
        // 1.5 pixels at 100 %, grows with the scale and does not go below one pixel.
        p.setPen(
            QPen(color, std::max(1.0, 1.5 * factor), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        Glyph(p, base, box);
    }
    return image;
}

// The demonstration picture of the watermark options, the default watermark: a white play mark
// in a ring on a half-transparent badge, so that its opacity can be seen against the preview.
QImage WatermarkDemo(double factor) {
    const int w = static_cast<int>(std::lround(160 * factor));
    const int h = static_cast<int>(std::lround(90 * factor));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // An alpha of 170 out of 255 makes the badge about two thirds opaque, while the ring and the
    // mark use 230 and stay clearer than their ground.
    p.setBrush(QColor(0x14, 0x73, 0xE6, 170));
    p.drawRoundedRect(QRectF(0, 0, w, h), 10 * factor, 10 * factor);
    const QPointF centre(w / 2.0, h / 2.0);
    const double radius = h * 0.32;
    p.setPen(QPen(QColor(255, 255, 255, 230), 4 * factor));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, radius, radius);
    QPainterPath play;
    play.moveTo(centre + QPointF(-radius * 0.35, -radius * 0.5));
    play.lineTo(centre + QPointF(radius * 0.55, 0));
    play.lineTo(centre + QPointF(-radius * 0.35, radius * 0.5));
    play.closeSubpath();
    // fillPath uses the given colour alone, so the wide pen still set from the ring does not
    // fatten the mark.
    p.fillPath(play, QColor(255, 255, 255, 230));
    return image;
}

// The recorder panel's own pictures ("Screen Capture/..." and the menu check mark): sizes at 100 %
// are the panel's control rectangles; image buttons have four frames stacked (normal, hover,
// disabled look, pressed), the switch and its knob two (normal, disabled).
QColor FromColorRef(unsigned ref) {
    // Red is in the lowest byte: 0x2B251E becomes red 0x1E, green 0x25, blue 0x2B.
    return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
}

// Makes a strip of frames below one another and calls draw once for each with the frame's
// rectangle and number. Frame sizes are rounded as in Strip. One painter serves all the frames, so
// pen and brush carry over: a callback has to set whatever it relies on and keep within its
// rectangle.
QImage Stacked(QSize frame100, int frames, double factor,
               const std::function<void(QPainter&, const QRectF&, int)>& draw) {
    const QSize frame(std::max(1, static_cast<int>(std::lround(frame100.width() * factor))),
                      std::max(1, static_cast<int>(std::lround(frame100.height() * factor))));
    QImage image(frame.width(), frame.height() * frames, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < frames; ++i)
        draw(p, QRectF(0, frame.height() * i, frame.width(), frame.height()), i);
    return image;
}

QImage PanelBackground(double factor) {
    const int w = static_cast<int>(std::lround(691 * factor));
    const int h = static_cast<int>(std::lround(410 * factor));
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(FromColorRef(0x2B251E));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on everything is given in the panel's 100 % units and the painter does the
    // scaling, for lines and type too. At 150 % the 691 x 410 panel is an image of 1037 x 615.
    p.scale(factor, factor);
    // The band of the expand button and the lower part's separators.
    p.fillRect(QRectF(0, 92, 691, 33), FromColorRef(0x181511));
    p.setPen(QPen(FromColorRef(0x1C100E), 1));
    p.drawLine(QPointF(405, 12), QPointF(405, 82));
    p.drawLine(QPointF(530, 12), QPointF(530, 82));
    p.drawLine(QPointF(600, 12), QPointF(600, 82));
    p.drawLine(QPointF(380, 134), QPointF(380, 398));
    p.drawLine(QPointF(392, 215), QPointF(680, 215));
    p.drawLine(QPointF(392, 330), QPointF(680, 330));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(QColor(0xAA, 0xB0, 0xB5));
    // The captions are part of the background picture, each in a rectangle of the panel's layout.
    // Moving a control of the panel means moving its caption here as well.
    const struct {
        QRectF box;
        const char* text;
    } labels[] = {
        {{20, 32, 66, 30}, "Region"},          {{262, 22, 46, 24}, "Width"},
        {{262, 50, 46, 24}, "Height"},         {{400, 142, 200, 22}, "Webcam"},
        {{400, 228, 200, 22}, "Microphone"},   {{400, 257, 44, 28}, "Level"},
        {{400, 346, 200, 22}, "System Sound"}, {{20, 100, 300, 21}, "Webcam and sound"},
    };
    for (const auto& label : labels)
        p.drawText(label.box, Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(label.text));
    return image;
}

// Normal, hover, disabled look, pressed.
QColor ButtonStateColor(int frame, const QColor& normal) {
    // lighter(130) and darker(130) derive hover and pressed from the button's own colour, so a red
    // and a blue button both keep their hue. The disabled look is the same grey for all of them.
    switch (frame) {
    case 1:
        return normal.lighter(130);
    case 2:
        return kDisabled;
    case 3:
        return normal.darker(130);
    default:
        return normal;
    }
}

bool WriteRecorderPanelArt(const QString& dir, double factor) {
    QDir().mkpath(dir + QStringLiteral("Screen Capture"));
    // Makes a drawing callback for Stacked. Name and colour are captured by value, so the callback
    // does not depend on this call's arguments; the name pointer itself must point to lasting
    // text, as the literals in the table below do.
    const auto glyph = [](const char* name, const QColor& color) {
        return [name, color](QPainter& p, const QRectF& r, int frame) {
            const QColor c = ButtonStateColor(frame, color);
            const QString n = QString::fromUtf8(name);
            // The sign gets the middle 80 % of the frame: 40 pixels of a 50-pixel button, which
            // makes k about 6.7 for the white marks.
            const QRectF inner =
                r.adjusted(r.width() * 0.1, r.height() * 0.1, -r.width() * 0.1, -r.height() * 0.1);
            p.setPen(Qt::NoPen);
            if (n == QLatin1String("record") || n == QLatin1String("start") ||
                n == QLatin1String("pause")) {
                p.setBrush(c);
                p.drawEllipse(inner);
                p.setBrush(Qt::white);
                const QPointF m = inner.center();
                const double k = inner.width() / 6;
                if (n == QLatin1String("record")) {
                    p.drawEllipse(m, k * 1.3, k * 1.3);
                } else if (n == QLatin1String("start")) {
                    QPolygonF tri;
                    tri << QPointF(m.x() - k, m.y() - k * 1.4) << QPointF(m.x() + k * 1.5, m.y())
                        << QPointF(m.x() - k, m.y() + k * 1.4);
                    p.drawPolygon(tri);
                } else {
                    p.drawRect(QRectF(m.x() - k * 1.2, m.y() - k * 1.4, k * 0.8, k * 2.8));
                    p.drawRect(QRectF(m.x() + k * 0.4, m.y() - k * 1.4, k * 0.8, k * 2.8));
                }
            } else if (n == QLatin1String("save")) {
                p.setBrush(c);
                p.drawRoundedRect(inner, 2, 2);
            } else if (n == QLatin1String("discard")) {
                // The stroke grows with the button but is at least 2 pixels wide, so the cross
                // stays visible at 100 %.
                p.setPen(QPen(c, std::max(2.0, r.width() / 9)));
                Line(p, inner.topLeft(), inner.bottomRight());
                Line(p, inner.topRight(), inner.bottomLeft());
            } else if (n == QLatin1String("extend") || n == QLatin1String("shrink")) {
                p.setBrush(c);
                // The two buttons share one drawing: "extend" points down and "shrink" points up,
                // within the middle 40 % of the height.
                const bool down = n == QLatin1String("extend");
                const double y0 = inner.top() + inner.height() * 0.3;
                const double y1 = inner.bottom() - inner.height() * 0.3;
                if (down)
                    Triangle(p, QPointF(inner.left(), y0), QPointF(inner.right(), y0),
                             QPointF(inner.center().x(), y1));
                else
                    Triangle(p, QPointF(inner.left(), y1), QPointF(inner.right(), y1),
                             QPointF(inner.center().x(), y0));
            } else if (n == QLatin1String("lock")) {
                // A bracket joining the two fields with a padlock in its middle.
                p.setPen(QPen(c, std::max(1.0, r.width() / 14)));
                const double x = r.left() + r.width() * 0.3;
                Line(p, QPointF(x, r.top() + r.height() * 0.12),
                     QPointF(r.right() - 2, r.top() + r.height() * 0.12));
                Line(p, QPointF(x, r.top() + r.height() * 0.12),
                     QPointF(x, r.bottom() - r.height() * 0.12));
                Line(p, QPointF(x, r.bottom() - r.height() * 0.12),
                     QPointF(r.right() - 2, r.bottom() - r.height() * 0.12));
                p.setPen(Qt::NoPen);
                // A block in the panel's ground colour cuts the bracket's upright in the middle
                // and makes room for the padlock. The colour has to match the fill in
                // PanelBackground, or the block shows.
                p.setBrush(FromColorRef(0x2B251E));
                const QRectF lock(r.left() + 2, r.center().y() - r.width() * 0.45, r.width() - 4,
                                  r.width() * 0.9);
                p.drawRect(lock);
                Padlock(p, lock, frame == 0 || frame == 1);
            }
        };
    };
    struct Picture {
        const char* file;
        QSize size;
        int frames;
        const char* glyph;
        QColor color;
    };
    // The fourth value has to be one of the names the callback above compares with; an unknown one
    // would leave its frames transparent without any error.
    const Picture pictures[] = {
        {"Screen_Capture_Lock.png", {22, 48}, 4, "lock", kNormal},
        {"Screen_Capture_Save.png", {24, 24}, 4, "save", kNormal},
        {"Screen_Capture_Discard.png", {26, 24}, 4, "discard", kNormal},
        {"Screen_Capture_Record.png", {50, 50}, 4, "record", kRecord},
        {"Screen_Capture_Start.png", {50, 50}, 4, "start", kAccent},
        {"Screen_Capture_Pause.png", {50, 50}, 4, "pause", kAccent},
        {"Screen_Capture_Extend.png", {26, 21}, 4, "extend", kNormal},
        {"Screen_Capture_Shrink.png", {26, 21}, 4, "shrink", kNormal},
    };
    const QString folder = dir + QStringLiteral("Screen Capture/");
    // Reports the path that failed and returns false, so the callers only pass the result on.
    const auto save = [&](const QImage& image, const QString& name) {
        if (image.save(folder + name, "PNG"))
            return true;
        std::fprintf(stderr, "theme_art: cannot write %s\n", qPrintable(folder + name));
        return false;
    };
    for (const Picture& pic : pictures)
        if (!save(Stacked(pic.size, pic.frames, factor, glyph(pic.glyph, pic.color)),
                  QString::fromUtf8(pic.file)))
            return false;
    // From here each step runs only while ok is true. After the first failure the remaining
    // pictures are neither drawn nor written, and one message is printed.
    bool ok = save(PanelBackground(factor), QStringLiteral("Screen_Capture_Background.png"));
    // The level meter: the lit and the unlit channel.
    ok = ok && save(Stacked({225, 8}, 1, factor,
                            [](QPainter& p, const QRectF& r, int) {
                                // The colours belong to places along the whole channel: green at
                                // the start, yellow at three quarters, red at the end.
                                QLinearGradient g(r.topLeft(), r.topRight());
                                g.setColorAt(0, QColor(0x3C, 0xC8, 0x5A));
                                g.setColorAt(0.75, QColor(0xE6, 0xC8, 0x32));
                                g.setColorAt(1, kRecord);
                                p.fillRect(r, g);
                            }),
                    QStringLiteral("Screen_Capture_Volume_Left.png"));
    ok = ok && save(Stacked({225, 8}, 1, factor,
                            [](QPainter& p, const QRectF& r, int) { p.fillRect(r, kPanel); }),
                    QStringLiteral("Screen_Capture_Volume_Right.png"));
    // The switch off (normal, disabled), the track when on, the knob (normal, disabled).
    ok = ok &&
         save(Stacked({38, 22}, 2, factor,
                      [](QPainter& p, const QRectF& r, int frame) {
                          p.setPen(Qt::NoPen);
                          p.setBrush(frame == 0 ? QColor(0x4A, 0x52, 0x5A) : kDisabled.darker(150));
                          // At 100 % the track is 18 high and its knob 16, at the left with one
                          // pixel around it. The separate knob picture below is 18 with a
                          // one-pixel inset, so it comes out at the same 16.
                          const QRectF track = r.adjusted(1, 2, -1, -2);
                          p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
                          p.setBrush(frame == 0 ? kNormal : kDisabled);
                          const double d = track.height() - 2;
                          p.drawEllipse(QRectF(track.left() + 1, track.top() + 1, d, d));
                      }),
              QStringLiteral("Screen_Capture_SwitchButton.png"));
    ok = ok && save(Stacked({38, 22}, 1, factor,
                            [](QPainter& p, const QRectF& r, int) {
                                p.setPen(Qt::NoPen);
                                p.setBrush(kAccent);
                                const QRectF track = r.adjusted(1, 2, -1, -2);
                                p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
                            }),
                    QStringLiteral("Screen_Capture_SwitchButton_Background.png"));
    ok = ok && save(Stacked({18, 18}, 2, factor,
                            [](QPainter& p, const QRectF& r, int frame) {
                                p.setPen(Qt::NoPen);
                                p.setBrush(frame == 0 ? QColor(Qt::white) : kDisabled);
                                p.drawEllipse(r.adjusted(1, 1, -1, -1));
                            }),
                    QStringLiteral("Screen_Capture_SwitchButton_Slider.png"));
    ok = ok &&
         save(Stacked({354, 264}, 1, factor,
                      [](QPainter& p, const QRectF& r, int) {
                          p.fillRect(r, QColor(0x14, 0x18, 0x1C));
                          p.setPen(QPen(kDisabled, 2));
                          const QPointF m = r.center();
                          // One tenth of the height is the unit of the camera sign. The body runs
                          // from -2 to 1 and the lens from 1 to 2 units, so the sign as a whole is
                          // centred. No brush is set, so both are outlines.
                          const double k = r.height() / 10;
                          p.drawRoundedRect(QRectF(m.x() - 2 * k, m.y() - k, 3 * k, 2 * k), 4, 4);
                          QPolygonF lens;
                          lens << QPointF(m.x() + k, m.y() - 0.3 * k)
                               << QPointF(m.x() + 2 * k, m.y() - k)
                               << QPointF(m.x() + 2 * k, m.y() + k)
                               << QPointF(m.x() + k, m.y() + 0.3 * k);
                          p.drawPolygon(lens);
                      }),
              QStringLiteral("Screen_Capture_Camera_View.png"));
    ok = ok && save(Stacked({160, 160}, 1, factor,
                            [](QPainter& p, const QRectF& r, int) {
                                p.setPen(Qt::NoPen);
                                p.setBrush(QColor(0, 0, 0, 160));
                                p.drawEllipse(r.adjusted(2, 2, -2, -2));
                                // The ring's thickness is a twentieth of the width, 8 pixels at
                                // 100 %, and it lies a tenth of the width inside the dark disc.
                                p.setPen(QPen(kRecord, r.width() / 20));
                                p.setBrush(Qt::NoBrush);
                                p.drawEllipse(r.adjusted(r.width() / 10, r.width() / 10,
                                                         -r.width() / 10, -r.width() / 10));
                            }),
                    QStringLiteral("Screen_Capture_Time_Count.png"));
    // As long as the channel of the recorder's sliders, which draw a part of them: the slider's
    // 89 less the 12 of the thumb.
    for (const char* part :
         {"Screen_Capture_Watermark_Slider_Left.png", "Screen_Capture_Watermark_Slider_Right.png"})
        ok = ok && save(Stacked({77, 6}, 1, factor,
                                [part](QPainter& p, const QRectF& r, int) {
                                    // The file name alone tells the two apart: the left piece is
                                    // lit and the right one has the panel colour.
                                    p.fillRect(r, std::strstr(part, "Left") ? kAccent : kPanel);
                                }),
                        QString::fromUtf8(part));
    ok = ok && save(Stacked({12, 12}, 1, factor,
                            [](QPainter& p, const QRectF& r, int) {
                                p.setPen(Qt::NoPen);
                                p.setBrush(Qt::white);
                                p.drawEllipse(r.adjusted(1, 1, -1, -1));
                            }),
                    QStringLiteral("Screen_Capture_Watermark_Slider_Head.png"));
    const QImage check = Stacked({16, 16}, 1, factor, [](QPainter& p, const QRectF& r, int) {
        p.setPen(QPen(QColor(Qt::white), std::max(1.5, r.width() / 8)));
        QPolygonF mark;
        mark << QPointF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.5)
             << QPointF(r.left() + r.width() * 0.42, r.top() + r.height() * 0.72)
             << QPointF(r.left() + r.width() * 0.8, r.top() + r.height() * 0.28);
        p.drawPolyline(mark);
    });
    // The check mark goes into the scale folder itself, not into the "Screen Capture" folder where
    // save puts the others.
    if (ok && !check.save(dir + QStringLiteral("Menu_Checked.png"), "PNG")) {
        std::fprintf(stderr, "theme_art: cannot write the menu check mark into %s\n",
                     qPrintable(dir));
        return false;
    }
    return ok;
}

// Writes everything for one scale and stops at the first file that fails; what was written before
// stays. The folder string ends in a slash, which the joins here and in WriteRecorderPanelArt rely
// on.
bool WriteScale(const QString& folder, int scale) {
    const double factor = scale / 100.0;
    const QString dir = QStringLiteral("%1/Dark/%2/").arg(folder).arg(scale);
    QDir().mkpath(dir);
    if (!WatermarkDemo(factor).save(dir + QStringLiteral("Watermark_Opacity_Demo.png"), "PNG")) {
        std::fprintf(stderr, "theme_art: cannot write the watermark demo into %s\n",
                     qPrintable(dir));
        return false;
    }
    for (const Slot& slot : kSlots) {
        const QString file = QString::fromUtf8(slot.file);
        const QString path = dir + file;
        // A slot's file name may hold a subfolder, and saving an image does not create folders.
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QString base = QFileInfo(file).completeBaseName();
        bool ok;
        // JPEG files cannot hold transparency or strips of states, so these slots get one opaque
        // thumbnail of 120 x 68 at 100 %.
        if (file.endsWith(QLatin1String(".jpg"))) {
            const QSize size(static_cast<int>(std::lround(120 * factor)),
                             static_cast<int>(std::lround(68 * factor)));
            ok = Thumbnail(LabelOf(base), size).save(path, "JPEG", 90);
        } else {
            // Strip is given the name with its extension, because rules such as "Min." and
            // "Missing_Media." need the dot.
            ok = Strip(slot, QFileInfo(file).fileName(), factor).save(path, "PNG");
        }
        if (!ok) {
            std::fprintf(stderr, "theme_art: cannot write %s\n", qPrintable(path));
            return false;
        }
    }
    return WriteRecorderPanelArt(dir, factor);
}

// The tiling pattern bitmaps of the drawing layer (24 bits): a square of fine diagonal
// brushing and a strip of soft horizontal bands.
bool WritePatterns(const QString& folder) {
    QDir().mkpath(folder);
    // RGB888 has no alpha channel, which is what makes the saved bitmap a 24-bit one.
    QImage square(200, 200, QImage::Format_RGB888);
    square.fill(QColor(0x30, 0x38, 0x3E));
    {
        // The inner block ends the painter before the image is saved. The other drawings with such
        // a block do it for the same reason.
        QPainter p(&square);
        p.setRenderHint(QPainter::Antialiasing);
        // Each line climbs at 45 degrees over the full 200 pixels, and 200 is a multiple of the
        // step of 8, so the tile repeats without a seam. Starting at -200 covers the upper left
        // half, which lines starting inside the tile would miss.
        for (int i = -200; i < 200; i += 8) {
            p.setPen(QPen(QColor(0x3A, 0x44, 0x4B), 2));
            p.drawLine(i, 200, i + 200, 0);
            p.setPen(QPen(QColor(0x28, 0x2F, 0x34), 1));
            // The thinner dark line lies midway between two light ones.
            p.drawLine(i + 4, 200, i + 204, 0);
        }
    }
    QImage strip(200, 50, QImage::Format_RGB888);
    {
        QPainter p(&strip);
        QLinearGradient g(0, 0, 0, 50);
        g.setColorAt(0, QColor(0x4A, 0x55, 0x5D));
        g.setColorAt(0.5, QColor(0x2A, 0x33, 0x3A));
        g.setColorAt(1, QColor(0x1E, 0x24, 0x29));
        p.fillRect(strip.rect(), g);
        p.setPen(QColor(0x5A, 0x64, 0x6B));
        // Short ticks every 10 pixels along the lowest ten rows; the spacing divides the width, so
        // they also go on evenly from tile to tile.
        for (int x = 0; x < 200; x += 10)
            p.drawLine(x, 40, x, 49);
    }
    const QString squarePath = folder + QStringLiteral("/D2DPatternSquare.bmp");
    const QString stripPath = folder + QStringLiteral("/D2DPatternStrip.bmp");
    if (!square.save(squarePath, "BMP") || !strip.save(stripPath, "BMP")) {
        std::fprintf(stderr, "theme_art: cannot write the patterns into %s\n", qPrintable(folder));
        return false;
    }
    return true;
}

// The program's own cursors (32 x 32, straight alpha): the drag-copy arrow with a dashed box
// and a plus sign, hot spot at the arrow's tip (0, 0); the eyedropper, tip at (1, 30); the
// split cursor, hot spot in the middle.
bool WriteCursors(const QString& folder) {
    QImage copy(32, 32, QImage::Format_ARGB32);
    copy.fill(Qt::transparent);
    {
        QPainter p(&copy);
        p.setRenderHint(QPainter::Antialiasing);
        // The tip is at (0.5, 0.5), the middle of the first pixel, so it agrees with the hot spot
        // (0, 0). Change the two together.
        const QPolygonF arrow{{0.5, 0.5}, {0.5, 17}, {4.5, 13}, {7.5, 19.5},
                              {10, 18.5}, {7, 12},   {12.5, 12}};
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawPolygon(arrow);
        // Smoothing is off for the box and the plus sign, so that their one-pixel lines fill whole
        // pixels and do not blur.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.drawRect(12, 16, 16, 12);
        // The white field covers 17 to 23 across and 19 to 25 down. Both black strokes are five
        // long and cross at (20, 22), its middle pixel.
        p.fillRect(QRect(17, 19, 7, 7), Qt::white);
        p.fillRect(QRect(20, 20, 1, 5), Qt::black);
        p.fillRect(QRect(18, 22, 5, 1), Qt::black);
    }
    QImage dropper(32, 32, QImage::Format_ARGB32);
    dropper.fill(Qt::transparent);
    {
        QPainter p(&dropper);
        p.setRenderHint(QPainter::Antialiasing);
        // A thick black line with a thinner white one on top makes a white tube with dark edges,
        // which can be seen on light and dark ground alike.
        p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(2, 29), QPointF(19, 12));
        p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(2.5, 28.5), QPointF(18, 13));
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(0x30, 0x30, 0x30));
        p.drawRoundedRect(QRectF(18, 4, 10, 10).translated(-1, 1), 3, 3);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(1.5, 30), 1.2, 1.2);
    }
    // The canvas's rotation cursor: a three-quarter arc with an arrow head, hot spot (16, 16).
    QImage rotate(32, 32, QImage::Format_ARGB32);
    rotate.fill(Qt::transparent);
    {
        QPainter p(&rotate);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF ring(6, 6, 20, 20);
        // Two passes over the same ring: the wide white one first, the narrow black one over it,
        // which leaves a light edge on both sides of the arc.
        for (const auto& [colour, width] :
             {std::pair{QColor(Qt::white), 4.5}, {QColor(Qt::black), 2.0}}) {
            p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
            p.setBrush(Qt::NoBrush);
            // From twelve o'clock 270 degrees anticlockwise to three o'clock, so the upper right
            // quarter is open. The arrow head below starts at the top of the ring, (16, 6), and
            // points into that opening.
            p.drawArc(ring, 90 * 16, 270 * 16);
        }
        const QPolygonF head{{16, 1.5}, {23, 6}, {16, 10.5}};
        p.setPen(QPen(Qt::white, 1.2));
        p.setBrush(Qt::black);
        p.drawPolygon(head);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(16, 16), 1.5, 1.5);
    }
    // The hand of the canvas's pan mode, hot spot (16, 16).
    QImage hand(32, 32, QImage::Format_ARGB32);
    hand.fill(Qt::transparent);
    {
        QPainter p(&hand);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath palm;
        palm.addRoundedRect(QRectF(8, 14, 16, 13), 5, 5);
        // Four fingers, 4 pixels from one to the next and 3.5 wide. The first and the last start 3
        // pixels lower than the middle two, and all of them reach down into the palm.
        for (int i = 0; i < 4; ++i)
            palm.addRoundedRect(QRectF(8.5 + i * 4, 5 + (i == 0 || i == 3 ? 3 : 0), 3.5, 14), 1.75,
                                1.75);
        palm.addRoundedRect(QRectF(3, 15, 8, 3.5), 1.75, 1.75);
        // Palm, fingers and thumb overlap. The winding rule counts the overlaps as filled and
        // simplified() joins all parts into one outline; otherwise the overlaps would be holes and
        // the inner edges would be stroked.
        palm.setFillRule(Qt::WindingFill);
        p.setPen(QPen(Qt::black, 1.2));
        p.setBrush(Qt::white);
        p.drawPath(palm.simplified());
    }
    // The split cursor: two vertical bars with a left-right arrow across them, hot spot in the
    // middle (16, 16).
    QImage split(32, 32, QImage::Format_ARGB32);
    split.fill(Qt::transparent);
    {
        QPainter p(&split);
        p.setRenderHint(QPainter::Antialiasing);
        const QPolygonF arrow{{2, 16},  {8, 10},  {8, 14},  {24, 14}, {24, 10},
                              {30, 16}, {24, 22}, {24, 18}, {8, 18},  {8, 22}};
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawPolygon(arrow);
        p.setRenderHint(QPainter::Antialiasing, false);
        // Each bar is a black 4 x 25 block with a white 2 x 23 core. Together they cover the
        // columns 12 to 19, even about the hot spot at 16, and lie over the shaft of the arrow.
        for (const int x : {13, 17}) {
            p.fillRect(QRect(x - 1, 4, 4, 25), Qt::black);
            p.fillRect(QRect(x, 5, 2, 23), Qt::white);
        }
    }
    QDir().mkpath(folder);
    if (!rotate.save(folder + QStringLiteral("/CanvasRotateCursor.png"), "PNG") ||
        !hand.save(folder + QStringLiteral("/CanvasHandCursor.png"), "PNG")) {
        std::fprintf(stderr, "theme_art: cannot write the canvas cursors into %s\n",
                     qPrintable(folder));
        return false;
    }
    if (!copy.save(folder + QStringLiteral("/DragCopyCursor.png"), "PNG") ||
        !dropper.save(folder + QStringLiteral("/EyedropperCursor.png"), "PNG") ||
        !split.save(folder + QStringLiteral("/SplitCursor.png"), "PNG")) {
        std::fprintf(stderr, "theme_art: cannot write the cursors into %s\n", qPrintable(folder));
        return false;
    }
    return true;
}

// The start-up splash at its four sizes (24 bits, one design drawn at 659 x 394 and scaled by
// drawing, not by resampling): a dark field with a soft light, a film reel and the product name.
// The lower left corner stays calm, since the program writes "Loading..." there.
bool WriteSplash(const QString& folder) {
    // The id becomes part of the file name, as in "Splash10001.bmp".
    struct Size {
        int id, width, height;
    };
    constexpr Size kSizes[] = {
        {10001, 659, 394}, {10002, 824, 493}, {10003, 988, 591}, {10004, 1318, 788}};
    for (const Size& size : kSizes) {
        QImage picture(size.width, size.height, QImage::Format_RGB888);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        // The two directions have their own factors because the sizes are whole pixels: 988 / 659
        // is a little under 1.5 while 591 / 394 is exactly 1.5. All coordinates below stay in the
        // 659 x 394 design.
        p.scale(size.width / 659.0, size.height / 394.0);
        QLinearGradient field(0, 0, 659, 394);
        field.setColorAt(0, QColor(0x1B, 0x20, 0x26));
        field.setColorAt(1, QColor(0x0E, 0x11, 0x15));
        p.fillRect(QRectF(0, 0, 659, 394), field);
        QRadialGradient light(QPointF(470, 150), 330);
        // The light keeps its colour and loses only its alpha towards the edge, so it fades into
        // the field without a visible rim.
        light.setColorAt(0, QColor(0x2E, 0x6B, 0x8F, 150));
        light.setColorAt(1, QColor(0x2E, 0x6B, 0x8F, 0));
        p.fillRect(QRectF(0, 0, 659, 394), light);
        // The reel: a ring with five windows and a hub, and the film leaving it.
        const QPointF centre(175, 170);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE8, 0xA3, 0x3D));
        QPainterPath reel;
        reel.addEllipse(centre, 88, 88);
        for (int i = 0; i < 5; ++i) {
            // Steps of 72 degrees beginning straight up. The windows reach from 30 to 74 units
            // from the centre, between the hub's 13 and the rim's 88, and neighbours are about 61
            // apart with a diameter of 44, so none of the circles touch.
            const double angle = i * 2 * M_PI / 5 - M_PI / 2;
            reel.addEllipse(centre + QPointF(52 * std::cos(angle), 52 * std::sin(angle)), 22, 22);
        }
        reel.addEllipse(centre, 13, 13);
        // With the odd-even rule each circle inside the big one becomes a hole. That works only
        // while the inner circles do not overlap.
        reel.setFillRule(Qt::OddEvenFill);
        p.drawPath(reel);
        QPainterPath film;
        // The film leaves at the lowest point of the reel. The dotted dark line later follows the
        // same path and makes the perforation.
        film.moveTo(centre + QPointF(0, 88));
        film.cubicTo(QPointF(300, 300), QPointF(420, 210), QPointF(620, 250));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0xE8, 0xA3, 0x3D, 200), 16, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(film);
        p.setPen(QPen(QColor(0x1B, 0x20, 0x26), 3, Qt::DotLine, Qt::FlatCap));
        p.drawPath(film);
        // The name.
        const auto line = [&p](int pixels, bool bold, QColor colour, QRectF place,
                               const QString& text) {
            // The pixel size is in design units and grows with the painter's scale: 32 here is 64
            // on the largest splash.
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(pixels);
            font.setBold(bold);
            p.setFont(font);
            p.setPen(colour);
            p.drawText(place, Qt::AlignLeft | Qt::AlignVCenter, text);
        };
        line(32, true, QColor(0xF2, 0xF4, 0xF6), QRectF(300, 110, 350, 50),
             QStringLiteral("Kestra Reelforge"));
        line(20, false, QColor(0x9F, 0xB3, 0xC2), QRectF(302, 160, 340, 30),
             QStringLiteral("Video editor  \u00B7  4"));
        // The painter is still in scope, so it has to be ended before the picture is saved.
        p.end();
        const QString path = folder + QStringLiteral("/Splash%1.bmp").arg(size.id);
        if (!picture.save(path, "BMP")) {
            std::fprintf(stderr, "theme_art: cannot write %s\n", qPrintable(path));
            return false;
        }
    }
    return true;
}

} // namespace

// The program's icon (resource 128): the splash's film reel on a dark rounded tile, drawn at
// 64 x 64 and scaled down by the program to the sizes it shows.
bool WriteIcon(const QString& folder) {
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    {
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1B, 0x20, 0x26));
        p.drawRoundedRect(QRectF(1, 1, 62, 62), 12, 12);
        const QPointF centre(32, 32);
        QPainterPath reel;
        reel.addEllipse(centre, 25, 25);
        // The splash's reel in small: the windows reach from 8 to 21 units from the centre,
        // between the hub's 3.5 and the rim's 25, and do not touch each other. The odd-even rule
        // below needs that to cut them out as holes.
        for (int i = 0; i < 5; ++i) {
            const double angle = i * 2 * M_PI / 5 - M_PI / 2;
            reel.addEllipse(centre + QPointF(14.5 * std::cos(angle), 14.5 * std::sin(angle)), 6.5,
                            6.5);
        }
        reel.addEllipse(centre, 3.5, 3.5);
        reel.setFillRule(Qt::OddEvenFill);
        p.setBrush(QColor(0xE8, 0xA3, 0x3D));
        p.drawPath(reel);
    }
    // The folder is created if need be; when it is there already this does nothing.
    QDir().mkpath(folder);
    if (!icon.save(folder + QStringLiteral("/Reelforge128.png"), "PNG")) {
        std::fprintf(stderr, "theme_art: cannot write the icon into %s\n", qPrintable(folder));
        return false;
    }
    return true;
}

// The blur-type icons of the blur pages (resources 380 and 381), drawn at 64 x 64 and scaled down
// by the program: a soft round spot for the Gaussian blur, a spot trailing streaks to its left
// for the directional blur.
bool WriteBlurIcons(const QString& folder) {
    const QColor spot(0x36, 0x8A, 0xD3);
    // A spot of even strength up to 45 % of its radius that fades to nothing at the rim. The outer
    // colour is the same blue with alpha 0, so the fade passes through blue and not through grey.
    const auto softSpot = [&](QPainter& p, QPointF centre, double radius, int alpha) {
        QRadialGradient glow(centre, radius);
        QColor inner = spot.lighter(130);
        inner.setAlpha(alpha);
        QColor outer = spot;
        outer.setAlpha(0);
        glow.setColorAt(0.0, inner);
        glow.setColorAt(0.45, inner);
        glow.setColorAt(1.0, outer);
        p.setBrush(glow);
        p.drawEllipse(centre, radius, radius);
    };
    const struct {
        const char* name;
        bool directional;
    } icons[] = {{"BlurGaussian380.png", false}, {"BlurDirectional381.png", true}};
    QDir().mkpath(folder);
    for (const auto& icon : icons) {
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            if (icon.directional) {
                // The trail is drawn from its far end: centres at x 13, 22 and 31 with alpha 25,
                // 40 and 55. Each nearer and stronger spot thus lies over the weaker one behind
                // it.
                for (int i = 3; i >= 1; --i)
                    softSpot(p, QPointF(40 - 9 * i, 32), 17, 70 - 15 * i);
                // The white streaks end at x 26 and the main spot begins at 23, so drawing the
                // spot after them softens their ends.
                p.setBrush(QColor(0xFF, 0xFF, 0xFF, 200));
                for (int row : {20, 32, 44})
                    p.drawRoundedRect(QRectF(4, row - 2, 22, 4), 2, 2);
                softSpot(p, QPointF(42, 32), 19, 255);
            } else {
                softSpot(p, QPointF(32, 32), 30, 255);
            }
        }
        const QString path = folder + QLatin1Char('/') + QString::fromLatin1(icon.name);
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "theme_art: cannot write %s\n", qPrintable(path));
            return false;
        }
    }
    return true;
}

// The list icons of the output types and formats, 16 x 16 at each scale: a tile in the kind's
// colour with a white sign (a page, a play mark, a loop, a note, an upload arrow).
bool WriteProfileIcons(const QString& folder) {
    // The sign picks a branch of the switch below. Entries can share a sign and differ only in the
    // colour of their tile.
    enum class Sign { Page, Play, Loop, Note, Upload };
    const struct {
        const char* name;
        QColor tile;
        Sign sign;
    } icons[] = {
        {"File", QColor(0x5A, 0x6A, 0x78), Sign::Page},
        {"MP4", QColor(0x1F, 0x6F, 0xD1), Sign::Play},
        {"WebM", QColor(0x2E, 0x9A, 0x5A), Sign::Play},
        {"GIF", QColor(0xD9, 0x84, 0x1E), Sign::Loop},
        {"MP3", QColor(0x8A, 0x4F, 0xC8), Sign::Note},
        {"YouTube", QColor(0xC8, 0x3A, 0x3A), Sign::Upload},
        {"Vimeo", QColor(0x1A, 0x9C, 0xB8), Sign::Upload},
    };
    for (int scale : {100, 125, 150, 200}) {
        // The four scales give 16, 20, 24 and 32 without a remainder, so the division loses
        // nothing; a scale such as 110 would be cut from 17.6 to 17.
        const int size = 16 * scale / 100;
        const QString dir = QStringLiteral("%1/%2/Icons/").arg(folder).arg(scale);
        QDir().mkpath(dir);
        for (const auto& icon : icons) {
            QImage image(size, size, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            // All the coordinates below are on a 16-unit grid, whatever the size of the icon.
            p.scale(size / 16.0, size / 16.0);
            p.setPen(Qt::NoPen);
            p.setBrush(icon.tile);
            p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
            p.setBrush(Qt::white);
            // A pen for the signs made of strokes. The branches that use it set it themselves; the
            // others draw without a pen and only fill.
            QPen line(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            switch (icon.sign) {
            case Sign::Page: {
                QPainterPath page;
                page.moveTo(4.5, 3);
                page.lineTo(9.5, 3);
                page.lineTo(12, 5.5);
                page.lineTo(12, 13);
                page.lineTo(4.5, 13);
                page.closeSubpath();
                p.drawPath(page);
                // The folded corner is a triangle in the tile's colour, laid between the page's
                // slanted edge and its two straight ones.
                p.setBrush(icon.tile);
                p.drawPolygon(QPolygonF({QPointF(9.5, 3), QPointF(9.5, 5.5), QPointF(12, 5.5)}));
                break;
            }
            case Sign::Play:
                p.drawPolygon(QPolygonF({QPointF(5.5, 4), QPointF(12, 8), QPointF(5.5, 12)}));
                break;
            case Sign::Loop:
                p.setPen(line);
                p.setBrush(Qt::NoBrush);
                // From 60 degrees over 280 the arc ends at 340, just below three o'clock. The
                // opening at the upper right is where the arrow head goes.
                p.drawArc(QRectF(3.5, 3.5, 9, 9), 60 * 16, 280 * 16);
                // The arrow head is filled without an outline, so the stroke pen and the empty
                // brush are taken back first.
                p.setPen(Qt::NoPen);
                p.setBrush(Qt::white);
                p.drawPolygon(QPolygonF({QPointF(9, 2), QPointF(12.5, 4.5), QPointF(9, 6.5)}));
                break;
            case Sign::Note:
                p.drawEllipse(QRectF(4, 9.5, 4, 3.5));
                p.setPen(line);
                p.drawLine(QPointF(7.6, 11), QPointF(7.6, 3.5));
                p.drawLine(QPointF(7.6, 3.5), QPointF(11.5, 5));
                break;
            case Sign::Upload:
                p.drawPolygon(QPolygonF({QPointF(8, 3), QPointF(12, 7.5), QPointF(4, 7.5)}));
                p.drawRect(QRectF(6.7, 7, 2.6, 4));
                p.drawRect(QRectF(4, 12, 8, 1.5));
                break;
            }
            // Ended by hand because the painter lives until the end of the loop's body, after the
            // image is saved.
            p.end();
            const QString path = dir + QString::fromLatin1(icon.name) + QStringLiteral(".png");
            if (!image.save(path, "PNG")) {
                std::fprintf(stderr, "theme_art: cannot write %s\n", qPrintable(path));
                return false;
            }
        }
    }
    return true;
}

// The update notice's banner: a dark band with an arrow coming down into a tray and the words
// of an update, 460 x 86 at 100 %, in every screen scale the notices client asks for.
bool WriteUpdateBanners(const QString& uiFolder) {
    // This list has 250 as well, unlike the theme's scales, so the two loops cannot share one set.
    for (int scale : {100, 125, 150, 200, 250}) {
        const double f = scale / 100.0;
        // The size is cut to whole pixels: at 125 % it is 575 x 107, from 107.5. The drawing below
        // uses the exact factor, so at most a fraction of a row is lost at the lower edge.
        QImage image(static_cast<int>(460 * f), static_cast<int>(86 * f), QImage::Format_RGB32);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, image.width(), 0);
        g.setColorAt(0, QColor(0x11, 0x17, 0x1C));
        g.setColorAt(1, QColor(0x18, 0x3B, 0x66));
        p.fillRect(image.rect(), g);
        // 43 is half the height of 86, so the disc of radius 30 has 13 units free above, below and
        // to its left. It ends at 73, and the text starts at 88.
        const QPointF centre(43 * f, 43 * f);
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawEllipse(centre, 30 * f, 30 * f);
        QPen pen(Qt::white, 5 * f, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The shaft ends at 7 and the head's point lies at 8, so with the round caps they look
        // like one piece.
        p.drawLine(centre + QPointF(0, -17 * f), centre + QPointF(0, 7 * f));
        QPainterPath head;
        head.moveTo(centre + QPointF(-9 * f, -2 * f));
        head.lineTo(centre + QPointF(0, 8 * f));
        head.lineTo(centre + QPointF(9 * f, -2 * f));
        p.drawPath(head);
        QPainterPath tray;
        // The tray is open at the top: down the left side, along the bottom at 16 and up the right
        // side. Its sides start level with the arrow's point.
        tray.moveTo(centre + QPointF(-15 * f, 8 * f));
        tray.lineTo(centre + QPointF(-15 * f, 16 * f));
        tray.lineTo(centre + QPointF(15 * f, 16 * f));
        tray.lineTo(centre + QPointF(15 * f, 8 * f));
        p.drawPath(tray);
        p.setPen(kHover);
        QFont title(QStringLiteral("Sans"));
        title.setPixelSize(static_cast<int>(24 * f));
        title.setBold(true);
        p.setFont(title);
        p.drawText(QRectF(88 * f, 14 * f, 360 * f, 34 * f), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Reelforge Update"));
        p.setPen(kNormal);
        QFont line(QStringLiteral("Sans"));
        line.setPixelSize(static_cast<int>(13 * f));
        p.setFont(line);
        p.drawText(QRectF(88 * f, 48 * f, 360 * f, 24 * f), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("A newer version is ready for you"));
        p.end();
        const QString dir = uiFolder + QStringLiteral("/images/") + QString::number(scale);
        const QString path = dir + QStringLiteral("/update_banner.bmp");
        // A folder that cannot be created is reported like a file that cannot be written, with the
        // path that was wanted.
        if (!QDir().mkpath(dir) || !image.save(path, "BMP")) {
            std::fprintf(stderr, "theme_art: cannot write %s\n", qPrintable(path));
            return false;
        }
    }
    return true;
}

int main(int argc, char** argv) {
    // One to four folders are accepted. They are told apart by position alone, so a later one can
    // be given only together with all those before it. Wrong usage returns 2, a failed write 1.
    if (argc < 2 || argc > 5) {
        std::fprintf(stderr, "usage: theme_art <theme folder> [<resources folder> [<profiles "
                             "folder> [<client UI folder>]]]\n");
        return 2;
    }
    // The platform is chosen when QGuiApplication is constructed, so this has to come first.
    // Offscreen lets the program run without a display; a value that the user has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The drawings use fonts, which need this object, so it comes before the first picture.
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int scale : {100, 125, 150, 200})
        if (!WriteScale(folder, scale))
            return 1;
    // The writers run from left to right and the first failure skips the rest. Each of them has
    // printed its own message by then.
    if (argc >= 3 && (!WritePatterns(QString::fromLocal8Bit(argv[2])) ||
                      !WriteCursors(QString::fromLocal8Bit(argv[2])) ||
                      !WriteSplash(QString::fromLocal8Bit(argv[2])) ||
                      !WriteIcon(QString::fromLocal8Bit(argv[2])) ||
                      !WriteBlurIcons(QString::fromLocal8Bit(argv[2]))))
        return 1;
    if (argc >= 4 && !WriteProfileIcons(QString::fromLocal8Bit(argv[3])))
        return 1;
    // The update banners need the fourth folder, so they are written only when all the arguments
    // are given.
    if (argc == 5 && !WriteUpdateBanners(QString::fromLocal8Bit(argv[4])))
        return 1;
    return 0;
}
