/*
 * Draws a centred message for an empty list and manages its optional button. The reason supplies
 * the symbol and wording, and one layout computation serves painting, button placement and the
 * size hint, so they agree on where things go. No layout is stored: it is worked out afresh from
 * the current rectangle, font, reason and button visibility. Changes to reason or action pass
 * through refresh(), which brings the button, accessibility text and geometry up to date.
 */
#include "FileEmptyState.h"

#include "Platform/DesktopTerms.h"
#include "Views/Commands/WindowCommandBindings.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>

namespace Pelk {

namespace {
constexpr int padding = 40;
constexpr int tightPadding = 8;
constexpr qreal spacing = 12;
constexpr qreal symbolSide = 38;
constexpr qreal subtitleWidth = 380;
constexpr qreal aboveButton = 4;
// Measuring and drawing share these flags, for the title as well as the help; different flags
// could wrap the text differently from the box measured for it.
constexpr int subtitleFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
} // namespace

PelkSymbol::Name FileEmptyState::Reason::symbol() const
{
    switch (kind) {
    case Kind::filterHidEverything: return PelkSymbol::Name::magnifyingGlass;
    case Kind::permissionNeeded: return PelkSymbol::Name::lockShield;
    case Kind::folderEmpty: return PelkSymbol::Name::tray;
    }
    // The switch has no default, so a Kind added without a case ends up here with the tray symbol.
    return PelkSymbol::Name::tray;
}

QString FileEmptyState::Reason::title() const
{
    switch (kind) {
    case Kind::filterHidEverything: return QStringLiteral("No matches");
    case Kind::permissionNeeded: return QStringLiteral("Pelk needs access to ") + payload;
    case Kind::folderEmpty: return QStringLiteral("Nothing here yet");
    }
    return {};
}

QString FileEmptyState::Reason::subtitle() const
{
    switch (kind) {
    case Kind::filterHidEverything:
        return QStringLiteral("Nothing matches \u201C") + payload + QStringLiteral("\u201D in this folder.");
    case Kind::permissionNeeded:
        return DesktopTerms::text(QStringLiteral(
            "macOS protects this folder. Grant Pelk access in Settings \u2192 Privacy and we won't ask again."));
    case Kind::folderEmpty: {
        // The keys as they are bound now; a command without one is not offered here.
        const QString newFile = WindowCommandBindings::chordText(CommandID::newFile);
        const QString palette = WindowCommandBindings::chordText(CommandID::openCommandPalette);
        QString text = QStringLiteral("Drop files here to copy them in");
        // With Ctrl+N bound this reads "Drop files here to copy them in, or press Ctrl+N for a new
        // file."; unbound, the sentence ends after "in".
        text += newFile.isEmpty() ? QStringLiteral(".") : QStringLiteral(", or press ") + newFile + QStringLiteral(" for a new file.");
        if (!palette.isEmpty())
            text += QLatin1Char(' ') + palette + QStringLiteral(" opens the command palette.");
        return text;
    }
    }
    return {};
}

FileEmptyState::FileEmptyState(const Reason &reason, QWidget *parent)
    : QWidget(parent), m_reason(reason), m_button(new QPushButton(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_button->setVisible(false);
    // The slot looks up m_action at click time, so setAction() can replace the action without
    // reconnecting.
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    refresh();
}

void FileEmptyState::setReason(const Reason &reason)
{
    m_reason = reason;
    refresh();
}

void FileEmptyState::setAction(const QString &title, std::function<void()> action)
{
    m_actionTitle = title;
    m_action = std::move(action);
    refresh();
}

// The stack of symbol, title, help line and button, centred both ways in `area`. In a pane too
// short for it the stack gives up room in steps, so that nothing is cut: the margins shrink,
// then the symbol goes, then the help keeps the lines that fit, the last one ending in "…".
FileEmptyState::Layout FileEmptyState::layoutFor(const QRect &area) const
{
    // Example with a 20 high title, 30 high help, no button and ample width: a pane 200 high
    // leaves 120 inside the margins and 120 - 50 - 20 - 12 = 38 for the help, which fits. At 150
    // that room is -12, but the tight margin raises it to 52. At 100 even the tight margin leaves
    // only 2, so the symbol goes and the room is 52 again.
    Layout layout = layoutFor(area, padding, true);
    if (layout.fits)
        return layout;
    layout = layoutFor(area, tightPadding, true);
    if (layout.fits)
        return layout;
    return layoutFor(area, tightPadding, false);
}

FileEmptyState::Layout FileEmptyState::layoutFor(const QRect &area, int margin, bool withSymbol) const
{
    const QRectF inner = QRectF(area).adjusted(margin, margin, -margin, -margin);
    const QFontMetricsF titleMetrics(PelkFont::title3(font()));
    const QFont subtitleFont = PelkFont::caption(font());
    const QFontMetricsF subtitleMetrics(subtitleFont);
    // The help stops widening at 380 so its lines stay readable, while the title may use the whole
    // inner width. The floor of 40 keeps both widths positive in a very narrow pane.
    const qreal textWidth = std::max<qreal>(40, std::min(subtitleWidth, inner.width()));
    const qreal titleWidth = std::max<qreal>(40, inner.width());
    // The height of 1e5 is effectively unlimited, so the result is the full height of the wrapped
    // title.
    const QRectF titleBox = titleMetrics.boundingRect(QRectF(0, 0, titleWidth, 1e5), subtitleFlags, m_reason.title());
    // isVisibleTo() tells whether the button would show along with this widget, so the layout is
    // right even before the widget itself is on screen.
    const bool hasButton = m_button->isVisibleTo(this);
    const QSize buttonSize = hasButton ? m_button->sizeHint() : QSize();
    const qreal symbolRoom = withSymbol ? symbolSide + spacing : 0;
    const qreal buttonRoom = hasButton ? spacing + aboveButton + buttonSize.height() : 0;
    // The help's lines, as many as the room left allows.
    const qreal room = inner.height() - symbolRoom - titleBox.height() - spacing - buttonRoom;
    Layout layout;
    layout.subtitleText = m_reason.subtitle();
    QRectF subtitleBox = subtitleMetrics.boundingRect(QRectF(0, 0, textWidth, 1e5), subtitleFlags, layout.subtitleText);
    layout.fits = subtitleBox.height() <= room;
    // Only the attempt without the symbol shortens the help; the earlier ones just report that it
    // does not fit, so the caller can try the next step.
    if (!layout.fits && withSymbol == false) {
        // Whole lines only: room 35 at a line spacing of 14 gives 2. Negative room gives 0, and
        // the help disappears.
        const int lines = std::max(0, int(room / subtitleMetrics.lineSpacing()));
        layout.subtitleText = firstLines(layout.subtitleText, subtitleFont, textWidth, lines);
        subtitleBox = subtitleMetrics.boundingRect(QRectF(0, 0, textWidth, 1e5), subtitleFlags, layout.subtitleText);
        if (layout.subtitleText.isEmpty())
            subtitleBox.setHeight(0);
    }
    qreal height = symbolRoom + titleBox.height() + spacing + subtitleBox.height() + buttonRoom;
    const qreal centreX = inner.center().x();
    // Content taller than the inner area starts at its top edge instead of being centred above it.
    qreal top = inner.top() + std::max<qreal>(0, (inner.height() - height) / 2);
    if (withSymbol)
        layout.symbol = QRectF(centreX - symbolSide / 2, top, symbolSide, symbolSide);
    top += symbolRoom;
    layout.title = QRectF(centreX - titleWidth / 2, top, titleWidth, titleBox.height());
    top += titleBox.height() + spacing;
    layout.subtitle = QRectF(centreX - textWidth / 2, top, textWidth, subtitleBox.height());
    // Adds the same gaps that buttonRoom counted, so the button lands inside the height that was
    // centred.
    top += subtitleBox.height() + spacing + aboveButton;
    if (hasButton)
        layout.button = QRect(QPoint(int(centreX - buttonSize.width() / 2.0), int(top)), buttonSize);
    return layout;
}

// The text's first `lines` lines as they wrap at `width`, the last one ending in "…" when
// text is left over.
QString FileEmptyState::firstLines(const QString &text, const QFont &font, qreal width, int lines)
{
    if (lines <= 0)
        return {};
    // QTextLayout does the wrapping so that lines break at words for this font and width.
    QTextLayout wrapped(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    wrapped.setTextOption(option);
    wrapped.beginLayout();
    QStringList kept;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = wrapped.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        kept << text.mid(line.textStart(), line.textLength()).trimmed();
        // The last allowed line is rebuilt from all the remaining text, not just its own words, so
        // that elidedText() has an overflow to cut at the width.
        if (i == lines - 1 && line.textStart() + line.textLength() < text.size())
            kept.last() = QFontMetricsF(font).elidedText(text.mid(line.textStart()).trimmed(), Qt::ElideRight, width);
    }
    wrapped.endLayout();
    // Explicit newlines fix the breaks found here when the text is measured and drawn again.
    return kept.join(QLatin1Char('\n'));
}

QSize FileEmptyState::sizeHint() const
{
    // A zero-height area with the symbol requested never shortens the help, so this measures the
    // full stack at its preferred width of 380 + 2 * 40 = 460. The distance from symbol top to the
    // last item, plus both margins, is the height wanted.
    const Layout layout = layoutFor(QRect(0, 0, int(subtitleWidth) + 2 * padding, 0), padding, true);
    const qreal bottom = layout.button.isValid() ? layout.button.bottom() : layout.subtitle.bottom();
    return QSize(int(subtitleWidth) + 2 * padding, int(bottom - layout.symbol.top()) + 2 * padding);
}

void FileEmptyState::paintEvent(QPaintEvent *)
{
    const Layout layout = layoutFor(rect());
    QPainter painter(this);
    if (!layout.symbol.isEmpty())
        PelkSymbol::paint(&painter, layout.symbol, m_reason.symbol(), PelkColor::tertiary(palette()), 0.9);
    painter.setFont(PelkFont::title3(font()));
    painter.setPen(PelkColor::secondary(palette()));
    painter.drawText(layout.title, subtitleFlags, m_reason.title());
    painter.setFont(PelkFont::caption(font()));
    painter.setPen(PelkColor::tertiary(palette()));
    painter.drawText(layout.subtitle, subtitleFlags, layout.subtitleText);
}

void FileEmptyState::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The button is a child widget rather than something painted, so it has to be moved whenever
    // the size changes.
    m_button->setGeometry(layoutFor(rect()).button);
}

void FileEmptyState::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

void FileEmptyState::refresh()
{
    const bool hasAction = !m_actionTitle.isEmpty() && m_action;
    m_button->setText(m_actionTitle);
    // Visibility must be set before the geometry below, because layoutFor() reserves room for the
    // button only when it is visible.
    m_button->setVisible(hasAction);
    m_button->setGeometry(layoutFor(rect()).button);
    // Read as one element: the title and the line of help together.
    setAccessibleName(m_reason.title());
    setAccessibleDescription(m_reason.subtitle());
    // The size hint depends on the wording and the button, so a parent layout has to ask for it
    // again.
    updateGeometry();
    update();
}

} // namespace Pelk
