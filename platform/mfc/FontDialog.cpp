/*
 * Runs a modal font choice and converts between LOGFONTW and Qt's QFont. A scripted answer, if one
 * is waiting, takes the place of the Qt dialog; both paths fill the same chosen font and colour,
 * which then pass through one common end. Results are written to the object's font and to m_cf
 * only after acceptance, so cancelling leaves both as they were. A caller may point m_cf.lpLogFont
 * at its own structure before DoModal, which then serves as input and output.
 */
#include "platform/mfc/FontDialog.h"

#include "platform/mfc/GdiObject.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/WinControls.h"
#include "platform/mfc/WinUser.h"
#include "platform/mfc/Wnd.h"
#include "platform/mfc/detail/Gdi.h"
#include "platform/mfc/detail/ModalWatch.h"
#include "platform/mfc/detail/WndAccess.h"
#include "platform/mfc/detail/WndState.h"
#include "platform/mfc/detail/WndWidget.h"

#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cwchar>

using namespace rf::mfc::detail;

namespace {

int ScreenDpi() {
    // Kept at 1 or more because the size conversions divide by it.
    return std::max(1, GetScreenDpi());
}

// Null for a missing or not yet created window, in which case the dialog simply has no parent.
QWidget* WidgetOf(CWnd* wnd) {
    return wnd && wnd->GetSafeHwnd() ? static_cast<QWidget*>(WndAccess::State(wnd).widget)
                                     : nullptr;
}

// The dialog works in points; the font's pixel height at the screen's DPI gives them.
QFont DialogFontOf(const LOGFONTW& lf) {
    QFont font = FontFromLogFont(lf);
    const int pixels = font.pixelSize();
    // At 96 DPI, 16 pixels become 16 * 72 / 96 = 12 points. The lower bound of 1 is there because
    // Qt refuses a point size of 0.
    if (pixels > 0)
        font.setPointSize(std::max(1, MulDiv(pixels, 72, ScreenDpi())));
    return font;
}

// The chosen font over the fields the dialog does not choose (character set, precision, quality).
LOGFONTW LogFontOf(const QFont& font, LOGFONTW lf, int& tenthsOfPoint) {
    // Qt reports -1 as the point size of a font that was sized in pixels; 12 points stands in
    // then. At 96 DPI that gives 120 tenths and a height of -16.
    const int points = font.pointSize() > 0 ? font.pointSize() : 12;
    tenthsOfPoint = points * 10;
    lf.lfHeight = -MulDiv(points, ScreenDpi(), 72);
    // Zero lets the width follow from the height; the starting font's width would distort a face
    // of another size.
    lf.lfWidth = 0;
    lf.lfWeight = static_cast<LONG>(font.weight());
    lf.lfItalic = font.italic() ? 1 : 0;
    lf.lfUnderline = font.underline() ? 1 : 0;
    lf.lfStrikeOut = font.strikeOut() ? 1 : 0;
    const std::wstring face = font.family().toStdWString();
    // A long name is cut to leave one place for the terminator, which the zero fill below
    // provides.
    const size_t length = std::min<size_t>(face.size(), LF_FACESIZE - 1);
    std::wmemset(lf.lfFaceName, 0, LF_FACESIZE);
    std::wmemcpy(lf.lfFaceName, face.data(), length);
    return lf;
}

QColor QColorOf(COLORREF color) {
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

void PaintSwatch(QPushButton& swatch, const QColor& color) {
    swatch.setStyleSheet(
        QStringLiteral("background-color: %1; min-width: 48px;").arg(color.name(QColor::HexRgb)));
}

} // namespace

CFontDialog::CFontDialog(const LOGFONTW* initial, DWORD flags, CDC*, CWnd* parent)
    : m_parent(parent) {
    m_cf.Flags = flags;
    // Points into the object itself, so a member-wise copy would still refer to the original's
    // font; the class is not copyable.
    m_cf.lpLogFont = &m_lf;
    if (initial) {
        m_lf = *initial;
        m_cf.Flags |= CF_INITTOLOGFONTSTRUCT;
    }
}

INT_PTR CFontDialog::DoModal() {
    const bool effects = (m_cf.Flags & CF_EFFECTS) != 0;
    LOGFONTW start = m_cf.lpLogFont ? *m_cf.lpLogFont : m_lf;
    // Without the flag the structure's contents are ignored, and the fields the dialog does not
    // choose come out as zero.
    if (!(m_cf.Flags & CF_INITTOLOGFONTSTRUCT))
        start = LOGFONTW{};
    // Recorded before the answer is looked up, so a request that ends in cancel is recorded as
    // well.
    RecordFontDialog(
        {start, m_cf.rgbColors, m_cf.Flags, m_parent ? m_parent->GetSafeHwnd() : nullptr});

    LOGFONTW chosen{};
    COLORREF color = m_cf.rgbColors;
    // Two levels: no answer at all shows the real dialog, while an answer that is itself empty
    // means the user cancelled.
    if (auto answer = TakeFontDialogAnswer()) {
        if (!*answer)
            return IDCANCEL;
        chosen = (*answer)->font;
        color = (*answer)->color;
        // Either sign of the height is taken as a size in pixels; 720 is 72 points to the inch in
        // tenths, so -16 at 96 DPI gives 120.
        m_cf.iPointSize =
            MulDiv(chosen.lfHeight < 0 ? -chosen.lfHeight : chosen.lfHeight, 720, ScreenDpi());
    } else {
        QDialog box(WidgetOf(m_parent));
        box.setWindowTitle(QStringLiteral("Font"));
        auto* layout = new QVBoxLayout(&box);
        auto* fonts = new QFontDialog(&box);
        // QFontDialog is a top-level window by default; as a plain widget it can sit in this
        // layout. Its own buttons are turned off because the outer box supplies OK and Cancel.
        fonts->setWindowFlags(Qt::Widget);
        fonts->setOption(QFontDialog::NoButtons);
        if (m_cf.Flags & CF_INITTOLOGFONTSTRUCT)
            fonts->setCurrentFont(DialogFontOf(start));
        layout->addWidget(fonts);
        // The window system's font dialog has no colour box: ours stands beside it.
        QColor shown = QColorOf(color);
        if (effects) {
            auto* row = new QHBoxLayout;
            row->addWidget(new QLabel(QStringLiteral("Color:"), &box));
            auto* swatch = new QPushButton(&box);
            swatch->setObjectName(QStringLiteral("rfFontColor"));
            PaintSwatch(*swatch, shown);
            // The handler holds references to the locals box and shown, so it must not outlive
            // this block. Cancelling the colour dialog keeps the colour already shown.
            QObject::connect(swatch, &QPushButton::clicked, &box, [&box, swatch, &shown] {
                QColorDialog colors(shown, &box);
                if (ExecDialog(colors, L"Color") == QDialog::Accepted &&
                    colors.selectedColor().isValid()) {
                    shown = colors.selectedColor();
                    PaintSwatch(*swatch, shown);
                }
            });
            row->addWidget(swatch);
            row->addStretch(1);
            layout->addLayout(row);
        }
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
        layout->addWidget(buttons);
        if (ExecDialog(box, L"Font") != QDialog::Accepted)
            return IDCANCEL;
        int tenths = 0;
        chosen = LogFontOf(fonts->currentFont(), start, tenths);
        m_cf.iPointSize = tenths;
        color = RGB(shown.red(), shown.green(), shown.blue());
    }
    // This holds for scripted answers too: their underline, strikeout and colour are replaced by
    // the starting values.
    if (!effects) {
        // Without effects the dialog chooses neither lines nor a colour.
        chosen.lfUnderline = start.lfUnderline;
        chosen.lfStrikeOut = start.lfStrikeOut;
        color = m_cf.rgbColors;
    }
    m_lf = chosen;
    // By default the pointer is m_lf itself, already set above; only a caller's own structure
    // needs the copy.
    if (m_cf.lpLogFont && m_cf.lpLogFont != &m_lf)
        *m_cf.lpLogFont = chosen;
    m_cf.rgbColors = color;
    return IDOK;
}

void CFontDialog::GetCurrentFont(LOGFONTW* font) const {
    if (font)
        *font = m_lf;
}

CString CFontDialog::GetFaceName() const {
    return CString(m_lf.lfFaceName);
}
