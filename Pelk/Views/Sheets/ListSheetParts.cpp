/*
 * Supplies what list sheets are built from: header widgets, painting for the rows of a delegate,
 * and the view shown when there are no rows. Counting and drawing clamped text both go through
 * clampedLines, so clampedLineCount tells how many lines drawClampedText will paint, provided
 * text, font, width and limit are the same. Line break marks pass through the layout as a letter
 * of known width, are put back by withMarks and end up as a symbol painted by drawLine.
 */
#include "ListSheetParts.h"

#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace Pelk {

namespace {

// The label's picture: the symbol in the token's colour of the theme in use, drawn again when
// the theme changes.
void followSymbol(QLabel *label, PelkSymbol::Name name, PelkToken token, int side)
{
    // The callback runs again after this function has returned, so it captures by value. The cast
    // holds because the widget registered here is a QLabel.
    PaletteFollower::follow(label, QStringLiteral("symbol"), [name, token, side](QWidget *target, const QPalette &inherited) {
        auto *picture = static_cast<QLabel *>(target);
        const QColor colour = PelkTokens::colour(token, inherited);
        // The device pixel ratio is passed along so that the symbol is rendered sharply on a
        // high-density screen.
        picture->setPixmap(PelkSymbol::icon(name, colour, side).pixmap(QSize(side, side), picture->devicePixelRatioF()));
    });
}

} // namespace

namespace ListSheetParts {

QLabel *headerSymbol(PelkSymbol::Name name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    followSymbol(label, name, PelkToken::accent, 20);
    label->setFixedSize(22, 22);
    return label;
}

// Returns the box to be placed in the header and hands the edit inside it back through field. The
// box is the edit's parent, so that pointer is good only as long as the box exists.
QWidget *filterField(const QString &placeholder, QLineEdit *&field, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("filterField"));
    box->setAttribute(Qt::WA_StyledBackground);
    PaletteFollower::setStyleSheet(box, [](const QPalette &inherited) {
        return QStringLiteral("#filterField { background: %1; border-radius: 6px; }")
            .arg(PelkColor::backgroundSecondary(inherited).name(QColor::HexArgb));
    });
    box->setMaximumWidth(220);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(6);
    auto *glass = new QLabel(box);
    followSymbol(glass, PelkSymbol::Name::magnifyingGlass, PelkToken::secondary, 13);
    row->addWidget(glass);
    field = new QLineEdit(box);
    field->setFrame(false);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    // The edit would otherwise cover the rounded box with its own background; the missing frame
    // serves the same end.
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    row->addWidget(field, 1);
    return box;
}

QWidget *headerTitles(const QString &title, const QString &subtitle, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Names (a folder's, a repository's) show as written, never as rich text.
    auto *titleLabel = new QLabel(box);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setText(title);
    titleLabel->setObjectName(QStringLiteral("sheetTitle"));
    titleLabel->setFont(PelkFont::title(parent->font()));
    auto *subtitleLabel = new QLabel(box);
    subtitleLabel->setTextFormat(Qt::PlainText);
    subtitleLabel->setText(subtitle);
    subtitleLabel->setObjectName(QStringLiteral("sheetSubtitle"));
    subtitleLabel->setFont(PelkFont::secondary(parent->font()));
    PaletteFollower::setRole(subtitleLabel, QPalette::WindowText, PelkToken::secondary);
    column->addWidget(titleLabel);
    column->addWidget(subtitleLabel);
    return box;
}

QPushButton *headerButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    // Adds 12 pixels to the width the style asks for: a hint of 70 gives a minimum of 82.
    button->setMinimumWidth(button->sizeHint().width() + 12);
    return button;
}

// Draws a push button that exists only as a picture, by filling in the option a real QPushButton
// would hand to the style. Clicks on rect are up to the caller.
void paintRowButton(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect, const QString &text,
                    const QIcon &icon, bool enabled, bool focused)
{
    QStyleOptionButton push;
    push.rect = rect;
    push.text = text;
    push.icon = icon;
    push.iconSize = QSize(12, 12);
    push.state = QStyle::State_Raised;
    // A style option starts without State_Enabled, so it has to be added or the button would look
    // disabled.
    if (enabled)
        push.state |= QStyle::State_Enabled;
    if (focused) // the ring styles draw for a focus the keyboard moved
        push.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
    push.palette = option.palette;
    // The state flag and the palette's colour group should agree, as a style may read either of
    // them.
    if (!enabled)
        push.palette.setCurrentColorGroup(QPalette::Disabled);
    // These metrics must belong to the font set on the painter below, or the style would place the
    // text by the wrong measure.
    push.fontMetrics = QFontMetrics(PelkFont::caption(option.font));
    const QWidget *widget = option.widget;
    // An option need not name a widget; the application's style then does the drawing.
    QStyle *style = widget ? widget->style() : QApplication::style();
    painter->save();
    painter->setFont(PelkFont::caption(option.font));
    style->drawControl(QStyle::CE_PushButton, &push, painter, widget);
    painter->restore();
}

namespace {

// A line break's mark ("⏎", a preview's) is in few fonts, and a font without it gives it no
// room: the layout measures a capital M in its place, and the mark is drawn in that room.
constexpr QChar lineBreakMark(0x23CE);
constexpr QChar lineBreakRoom(u'M');

// `shown` with the marks that `marked` holds at the same places put back.
QString withMarks(QString shown, QStringView marked)
{
    // Eliding may leave the two strings with different lengths, so both ends are checked. A real
    // capital M stays an M, because marked holds an M at that place as well.
    for (qsizetype i = 0; i < shown.size() && i < marked.size(); ++i) {
        if (marked.at(i) == lineBreakMark)
            shown[i] = lineBreakMark;
    }
    return shown;
}

// The lines of text laid out at width, at most maxLines; the last is cut at the end with "…"
// when more text would follow it (a further line or the rest of a wrapped line).
QList<QString> clampedLines(const QString &text, const QFont &font, int width, int maxLines)
{
    QString marked = text;
    // The pair goes first: replacing a single "\n" first would leave the "\r" of each pair in the
    // text. QTextLayout breaks lines at the line separator, not at "\n".
    marked.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    marked.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QString laid = marked;
    // One character replaces one character, so positions the layout reports for laid are valid in
    // marked too.
    laid.replace(lineBreakMark, lineBreakRoom);
    QTextLayout layout(laid, font);
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrapping);
    const QFontMetrics metrics(font);
    // A very narrow rectangle may give a width of 0 or less, which is raised to 1.
    width = std::max(width, 1);
    QList<QString> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // True for the last line allowed: with maxLines 2, once one line is stored. It takes the
        // rest of the text rather than the wrapped piece, so that elidedText can see what does not
        // fit.
        if (lines.size() + 1 == maxLines) {
            QString rest = laid.mid(line.textStart());
            const qsizetype separator = rest.indexOf(QChar::LineSeparator);
            // For "one", a separator and "two", the separator is at 3 and 4 < 7, so text follows
            // and the line becomes "one…". A separator at the very end, 4 < 4, adds nothing.
            const bool more = separator >= 0 && separator + 1 < rest.size();
            if (separator >= 0)
                rest.truncate(separator);
            // Added before eliding, so its width counts too; a wrapped rest without a separator
            // gets its "…" from elidedText.
            if (more)
                rest += QChar(0x2026);
            // Cut at the right, so the kept characters stand where they stood.
            lines << withMarks(metrics.elidedText(rest, Qt::ElideRight, width), QStringView(marked).mid(line.textStart()));
            break;
        }
        QString piece = marked.mid(line.textStart(), line.textLength());
        // The layout counts a closing separator as part of the line; it is not meant to be drawn.
        piece.remove(QChar::LineSeparator);
        lines << piece;
    }
    layout.endLayout();
    // There is at least one line, so empty text still takes up the height of one.
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

} // namespace

int clampedLineCount(const QString &text, const QFont &font, int width, int maxLines)
{
    return int(clampedLines(text, font, width, maxLines).size());
}

namespace {

// One laid-out line: its words as text, each line break's mark as the return symbol in the
// room the layout gave it, as tall as the font's capitals and on their line.
void drawLine(QPainter *painter, const QRect &box, const QString &line, const QFontMetricsF &metrics)
{
    // drawText with a plain string never reads markup: a copied "<img src=…>" stays text.
    if (!line.contains(lineBreakMark)) {
        painter->drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line);
        return;
    }
    // Each gap between two neighbouring pieces stands for one mark: "a⏎b" gives two pieces and one
    // symbol, and a lone "⏎" two empty pieces around one symbol.
    const QList<QStringView> pieces = QStringView(line).split(lineBreakMark);
    const qreal room = metrics.horizontalAdvance(lineBreakRoom);
    // The symbol never exceeds the room of the M. With a room of 12 and capitals 9 high the side
    // is 11, and half a pixel stays free to the left and right.
    const qreal side = std::min(room, metrics.capHeight() + 2);
    // The baseline lies one ascent below the top and the middle of the capitals half their height
    // above it: top 0, ascent 14 and capitals of 10 give 9.
    const qreal capsMiddle = box.top() + metrics.ascent() - metrics.capHeight() / 2;
    qreal left = box.left();
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString words = pieces.at(i).toString();
        // QRect::right is one less than left plus width, hence the + 1. The width stops at 0 when
        // earlier pieces have used up the box.
        painter->drawText(QRectF(left, box.top(), std::max<qreal>(0, box.right() + 1 - left), box.height()),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, words);
        left += metrics.horizontalAdvance(words);
        if (i + 1 < pieces.size()) {
            const QRectF square(left + (room - side) / 2, capsMiddle - side / 2, side, side);
            PelkSymbol::paint(painter, square, PelkSymbol::Name::returnKey, painter->pen().color());
            left += room;
        }
    }
}

} // namespace

// Draws from the top of rect and wraps at its width, but does not look at its height, so the
// caller must make the row tall enough, for instance with clampedLineCount.
void drawClampedText(QPainter *painter, const QRect &rect, const QString &text, const QFont &font, int maxLines)
{
    const QFontMetrics metrics(font);
    const QFontMetricsF exact(font);
    const QList<QString> lines = clampedLines(text, font, rect.width(), maxLines);
    painter->save();
    painter->setFont(font);
    int top = rect.top();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        drawLine(painter, QRect(rect.left(), top, rect.width(), metrics.height()), lines.at(i), exact);
        // Lines are lineSpacing apart: from a top of 10 with a spacing of 16 they start at 10, 26
        // and 42.
        top += metrics.lineSpacing();
    }
    painter->restore();
}

void stepCurrentRow(QAbstractItemView *list, int step)
{
    // A view without a model counts as empty, which also protects the calls to model() below.
    const int count = list->model() ? list->model()->rowCount() : 0;
    if (count == 0)
        return;
    const QModelIndex current = list->currentIndex();
    const int next = std::clamp(current.isValid() ? current.row() + step : (step > 0 ? 0 : -1), 0, count - 1);
    list->setCurrentIndex(list->model()->index(next, 0));
}

void paintRowBackground(QPainter *painter, const QStyleOptionViewItem &option)
{
    // Selection is tested first, so a selected row under the mouse keeps the selection colour. The
    // fill covers the whole row and therefore has to come before its contents.
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, PelkColor::rowSelected(option.palette));
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(option.rect, PelkColor::rowHover(option.palette));
}

} // namespace ListSheetParts

EmptyStateView::EmptyStateView(PelkSymbol::Name symbol, QWidget *parent)
    : QWidget(parent), m_title(new QLabel(this)), m_description(new QLabel(this))
{
    auto *column = new QVBoxLayout(this);
    // This stretch and the one at the end share the spare height, which keeps the icon and texts
    // in the middle.
    column->addStretch();
    auto *icon = new QLabel(this);
    followSymbol(icon, symbol, PelkToken::secondary, 40);
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    QFont titleFont = PelkFont::title3(font());
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setTextFormat(Qt::PlainText);
    column->addWidget(m_title);
    m_description->setFont(PelkFont::secondary(font()));
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    PaletteFollower::setRole(m_description, QPalette::WindowText, PelkToken::secondary);
    column->addWidget(m_description);
    column->addStretch();
}

void EmptyStateView::setTexts(const QString &title, const QString &description, bool codeSpans)
{
    m_title->setText(title);
    // Kept as it was passed in, because the label may hold HTML instead of the text with its
    // backticks.
    m_descriptionText = description;
    // A hidden label takes no room in the layout, so a title without a description is still
    // centred.
    m_description->setVisible(!description.isEmpty());
    if (!codeSpans) {
        m_description->setTextFormat(Qt::PlainText);
        m_description->setText(description);
        return;
    }
    // Pieces with an odd index stood between backticks: "Press `Ctrl` now" splits into "Press ",
    // "Ctrl" and " now", and piece 1 becomes code. After an unpaired backtick the rest of the text
    // is shown as code.
    const QStringList pieces = description.split(QLatin1Char('`'));
    QString html;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // Escaped piece by piece before the tags are added, so a "<" in the description shows as
        // written while the code tags still work.
        const QString escaped = pieces.at(i).toHtmlEscaped();
        html += i % 2 == 1 ? QStringLiteral("<code>") + escaped + QStringLiteral("</code>") : escaped;
    }
    m_description->setTextFormat(Qt::RichText);
    m_description->setText(html);
}

QString EmptyStateView::title() const
{
    return m_title->text();
}

} // namespace Pelk
