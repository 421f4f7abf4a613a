/*
 * Sizes and paints three custom widgets: a branch button, an action button with a spinner and a
 * badge, and a pair of counts. Each sizeHint() adds up the margins, symbol sizes and gaps that the
 * matching paintEvent() steps through with a running x, so a change to one has to be made in the
 * other. The setters store their value, then call updateGeometry() where the width depends on it
 * and update() to repaint. Painting reads that stored state and the current palette each time.
 */
#include "RepoStripParts.h"

#include "Views/DesignSystem/LoopingPhase.h"
#include "Views/DesignSystem/PelkAnimation.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QPainter>
#include <QStyleOptionButton>

namespace Pelk {

namespace {
constexpr int symbolSide = 12;
constexpr int gap = 4;
} // namespace

RepoBranchButton::RepoBranchButton(QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("repoBranchButton"));
    // Maximum makes sizeHint() the widest the button gets; a tight layout may shrink it as far as
    // minimumSizeHint().
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Click to switch branches"));
}

void RepoBranchButton::setBranch(const std::optional<QString> &branch)
{
    setText(branch.value_or(QStringLiteral("(detached)")));
    // The spoken name says "detached HEAD" where the button shows "(detached)".
    setAccessibleName(QStringLiteral("Current branch ") + branch.value_or(QStringLiteral("detached HEAD"))
                      + QStringLiteral(". Click to pick another branch."));
    updateGeometry();
    update();
}

QFont RepoBranchButton::nameFont() const
{
    QFont font = PelkFont::body(this->font(), 12);
    font.setWeight(QFont::DemiBold);
    return font;
}

QSize RepoBranchButton::sizeHint() const
{
    const QFontMetrics metrics(nameFont());
    // A pixel to spare: an exact fit can still be cut by the eliding.
    const int name = std::min(metrics.horizontalAdvance(text()) + 2, 260);
    // Left margin 6, symbol 12, gap, name, gap, chevron 8, right margin 6: the name plus 40. A
    // name 100 wide counts as 102 and asks for 142; the cap of 260 stops the button at 300.
    return QSize(6 + symbolSide + gap + name + gap + 8 + 6, std::max(metrics.height(), symbolSide) + 6);
}

QSize RepoBranchButton::minimumSizeHint() const
{
    const QFontMetrics metrics(nameFont());
    // The smaller of the two, so a short name never asks for more than it needs: if "ab…yz" is 36
    // wide, a name of 21 reserves 23 and a name of 200 reserves 36.
    const int name = std::min(metrics.horizontalAdvance(text()) + 2, metrics.horizontalAdvance(QStringLiteral("ab…yz")));
    return QSize(6 + symbolSide + gap + name + gap + 8 + 6, sizeHint().height());
}

void RepoBranchButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RepoBranchButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void RepoBranchButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPalette &colours = palette();
    if (m_hovered || isDown() || hasFocus())
        painter.fillRect(rect(), PelkColor::rowHover(colours));
    if (hasFocus()) {
        // The inset of 0.75 is half the pen's width, which keeps the whole stroke inside the
        // widget. No brush is set, so the row colour filled above shows through.
        painter.setPen(QPen(PelkColor::accent(colours), 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
    const QColor primary = PelkColor::primary(colours);
    int x = 6;
    const int middle = height() / 2;
    PelkSymbol::paint(&painter, QRectF(x, middle - symbolSide / 2, symbolSide, symbolSide), PelkSymbol::Name::arrowTriangleBranch,
                      primary);
    x += symbolSide + gap;
    const QFont font = nameFont();
    const QFontMetrics metrics(font);
    // What the fixed parts leave for the name; at the width sizeHint() asks for, exactly its
    // `name`. Zero rather than negative when the button is narrower than 40.
    const int room = std::max(0, width() - x - gap - 8 - 6);
    painter.setFont(font);
    painter.setPen(primary);
    painter.drawText(QRect(x, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(text(), Qt::ElideMiddle, room));
    // The chevron follows the name directly. For a cut name the room is the smaller value, which
    // puts the chevron against the right margin.
    x += std::min(metrics.horizontalAdvance(text()), room) + gap;
    PelkSymbol::paint(&painter, QRectF(x, middle - 4, 8, 8), PelkSymbol::Name::chevronDown, PelkColor::secondary(colours), 1.8);
}

RepoStripButton::RepoStripButton(const QString &title, PelkSymbol::Name symbol, const QString &help, QWidget *parent)
    : QPushButton(title, parent), m_symbol(symbol), m_spin(new LoopingPhase(0, 360, 900, this))
{
    setToolTip(help);
    // Keeps Return in a dialog from pressing this button merely because it has the focus or comes
    // first.
    setAutoDefault(false);
    setFont(PelkFont::caption(font()));
    // Each step of the phase repaints the button, and paintEvent() reads the angle from it. The
    // phase is a child of the button and is deleted with it.
    connect(m_spin, &LoopingPhase::changed, this, qOverload<>(&QWidget::update));
}

// Only a change of state reaches the phase, so a repeated setBusy(true) does not call start()
// again. With reduced motion the phase stays stopped and paintEvent() draws the arc standing
// still. Enabling or disabling the button is left to the caller.
void RepoStripButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy && !PelkAnimation::reduceMotion())
        m_spin->start();
    else
        m_spin->stop();
    update();
}

void RepoStripButton::setBadge(const QString &badge)
{
    if (badge == m_badge)
        return;
    m_badge = badge;
    // The badge is part of sizeHint(), so the layout has to measure the button again.
    updateGeometry();
    update();
}

QFont RepoStripButton::titleFont() const
{
    return PelkFont::caption(font());
}

QFont RepoStripButton::badgeFont() const
{
    QFont font = PelkFont::mono(this->font(), 10);
    font.setWeight(QFont::DemiBold);
    return font;
}

int RepoStripButton::badgeWidth() const
{
    if (m_badge.isEmpty())
        return 0;
    // Four pixels on each side of the text, and at least 16 in all: a digit 7 wide would give 15
    // and gets 16.
    return std::max(QFontMetrics(badgeFont()).horizontalAdvance(m_badge) + 8, 16);
}

QSize RepoStripButton::sizeHint() const
{
    const QFontMetrics metrics(titleFont());
    // With a title 40 wide this is 72; a badge of 16 adds its gap and makes 92. The title is drawn
    // uncut, which is why the header returns this as the minimum size too.
    int width = 8 + symbolSide + gap + metrics.horizontalAdvance(text()) + 8;
    if (!m_badge.isEmpty())
        width += gap + badgeWidth();
    return QSize(width, std::max(metrics.height(), symbolSide) + 8);
}

void RepoStripButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOptionButton bevel;
    initStyleOption(&bevel);
    // The style draws just the button's frame and its pressed, hovered or disabled look; the
    // symbol, title and badge are painted below.
    bevel.text.clear();
    bevel.icon = QIcon();
    style()->drawControl(QStyle::CE_PushButtonBevel, &bevel, &painter, this);
    painter.setRenderHint(QPainter::Antialiasing, true);

    // Disabled while an operation runs, yet the spinner and the counts stay readable.
    const QColor ink = isEnabled() ? PelkColor::primary(palette()) : PelkColor::secondary(palette());
    const int middle = height() / 2;
    int x = 8;
    const QRectF symbolRect(x, middle - symbolSide / 2, symbolSide, symbolSide);
    if (m_busy) {
        // The smallest spinner: a turning arc.
        painter.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
        // drawArc() counts in sixteenths of a degree, counterclockwise from three o'clock. The
        // minus sign makes a growing value turn clockwise: 90 starts the arc at -1440, six
        // o'clock. The span of 270 degrees leaves a quarter open.
        painter.drawArc(symbolRect.adjusted(1, 1, -1, -1), int(-m_spin->value() * 16), 270 * 16);
    } else {
        PelkSymbol::paint(&painter, symbolRect, m_symbol, ink);
    }
    x += symbolSide + gap;
    painter.setFont(titleFont());
    painter.setPen(ink);
    const int titleWidth = QFontMetrics(titleFont()).horizontalAdvance(text());
    painter.drawText(QRect(x, 0, titleWidth, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    x += titleWidth + gap;
    if (!m_badge.isEmpty()) {
        const QFont font = badgeFont();
        const int badgeHeight = QFontMetrics(font).height() + 2;
        // Rounding by half the height gives the capsule its half-circle ends.
        const QRectF capsule(x, middle - badgeHeight / 2.0, badgeWidth(), badgeHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(PelkColor::withAlpha(PelkColor::accent(palette()), 0.2));
        painter.drawRoundedRect(capsule, badgeHeight / 2.0, badgeHeight / 2.0);
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(capsule, Qt::AlignCenter, m_badge);
    }
}

AheadBehindBadge::AheadBehindBadge(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("aheadBehindBadge"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(PelkFont::monoMicro(font()));
}

QString AheadBehindBadge::description(int ahead, int behind)
{
    return QStringLiteral("Ahead ") + QString::number(ahead) + QStringLiteral(", behind ") + QString::number(behind);
}

void AheadBehindBadge::setCounts(int ahead, int behind)
{
    m_ahead = ahead;
    m_behind = behind;
    setToolTip(description(ahead, behind));
    setAccessibleName(description(ahead, behind));
    // The widget's size policy is Fixed, so new digits get their room only once the layout reads
    // sizeHint() again.
    updateGeometry();
    update();
}

QSize AheadBehindBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Each shown group takes an arrow of 10, a space of 2 and its digits, with 6 between groups.
    // For 2 ahead and 3 behind, with digits 7 wide, that is 19 + 6 + 19 = 44. With neither above
    // zero the width is 0.
    int width = 0;
    for (const int count : {m_ahead, m_behind}) {
        if (count > 0)
            width += (width > 0 ? 6 : 0) + 10 + 2 + metrics.horizontalAdvance(QString::number(count));
    }
    return QSize(width, metrics.height() + 4);
}

void AheadBehindBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QFontMetrics metrics(font());
    painter.setFont(font());
    int x = 0;
    const int middle = height() / 2;
    const struct
    {
        int count;
        PelkSymbol::Name symbol;
        PelkColor::System colour;
    } groups[] = {{m_ahead, PelkSymbol::Name::arrowUp, PelkColor::System::green},
                  {m_behind, PelkSymbol::Name::arrowDown, PelkColor::System::orange}};
    for (const auto &group : groups) {
        if (group.count <= 0)
            continue;
        const QColor colour = PelkColor::system(group.colour, palette());
        PelkSymbol::paint(&painter, QRectF(x, middle - 5, 10, 10), group.symbol, colour, 1.8);
        x += 12;
        const QString digits = QString::number(group.count);
        painter.setPen(colour);
        painter.drawText(QRect(x, 0, metrics.horizontalAdvance(digits), height()), Qt::AlignLeft | Qt::AlignVCenter, digits);
        // The 6 is the space before a second group; after the last group it is not part of
        // sizeHint().
        x += metrics.horizontalAdvance(digits) + 6;
    }
}

} // namespace Pelk
