/*
 * Builds the page that stands in for a failed listing and the tinted message bar shown above the
 * rows. Both only display what their setters are given, and repeat the message as the accessible
 * description so that it is not lost to a screen reader. The bar decides nothing: a click on
 * either button goes out as a signal, and the bar stays visible until its owner hides it.
 */
#include "FileListStates.h"

#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/DesignSystem/PelkToken.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace Pelk {

namespace {

// A folder with a question mark, the symbol of a folder that could not be read.
class UnreadableFolderSymbol : public QWidget
{
public:
    // The painting uses fixed pixel coordinates within this 48 by 48 square, so the size and the
    // outline must change together.
    explicit UnreadableFolderSymbol(QWidget *parent) : QWidget(parent) { setFixedSize(48, 48); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = PelkColor::tertiary(palette());
        p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The tab is the raised part at the left, from y 10 to 16; the body runs down to y 40. The
        // pen is 2 wide and so reaches 1 pixel past the outline, which the margin of 4 leaves room
        // for.
        QPainterPath folder;
        folder.moveTo(4, 14);
        folder.lineTo(4, 40);
        folder.lineTo(44, 40);
        folder.lineTo(44, 16);
        folder.lineTo(22, 16);
        folder.lineTo(18, 10);
        folder.lineTo(4, 10);
        folder.closeSubpath();
        p.drawPath(folder);
        QFont mark = font();
        mark.setPixelSize(20);
        mark.setBold(true);
        p.setFont(mark);
        // The rectangle covers the body below the tab, y 16 to 40, so the mark is centred there
        // and not in the whole widget.
        p.drawText(QRect(4, 16, 40, 24), Qt::AlignCenter, QStringLiteral("?"));
    }
};

// Shows its text as written: a listing's reason may hold a server's own words (an error page's
// title and first paragraph), which are never drawn as markup.
QLabel *captionLabel(QWidget *parent, qreal alpha)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    // The colour is a function of the inherited palette, not a fixed value. It captures alpha by
    // copy because the parameter is gone once this function returns.
    PaletteFollower::setRole(label, QPalette::WindowText,
                             [alpha](const QPalette &inherited) { return PelkColor::withAlpha(PelkColor::primary(inherited), alpha); });
    return label;
}

} // namespace

FileListErrorView::FileListErrorView(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(12);
    // This stretch and the equal one at the end share the spare height, which keeps the symbol and
    // texts in the middle.
    column->addStretch(1);
    auto *symbol = new UnreadableFolderSymbol(this);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    m_title = new QLabel(tr("Cannot read folder"), this);
    QFont titleFont = m_title->font();
    // Scales the font the label already has, so a 10 point font gives a 14 point title.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    m_message = captionLabel(this, 0.6);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignHCenter);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_message); // full width, so that a long reason wraps instead of being cut
    column->addStretch(1);
    setAccessibleName(tr("Cannot read folder"));
}

void FileListErrorView::setMessage(const QString &message)
{
    m_message->setText(message);
    setAccessibleDescription(message);
}

QString FileListErrorView::title() const
{
    return m_title->text();
}

QString FileListErrorView::message() const
{
    return m_message->text();
}

ActionMessageBar::ActionMessageBar(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 6, 4);
    row->setSpacing(6);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText); // a failure's sentence may quote a server
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The stretch factor gives the text all spare width. The buttons keep their own, aligned to
    // the top so that they stay by the first line when the text wraps.
    row->addWidget(m_text, 1);
    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("actionMessage.action"));
    // Without this, the button could become the one that Return presses if the bar were placed in
    // a dialog.
    m_action->setAutoDefault(false);
    m_action->hide();
    row->addWidget(m_action, 0, Qt::AlignTop);
    connect(m_action, &QPushButton::clicked, this, &ActionMessageBar::actionTriggered);
    m_dismiss = new QToolButton(this);
    m_dismiss->setAutoRaise(true);
    m_dismiss->setIcon(PelkTokens::symbol(PelkSymbol::Name::xmarkCircleFill, PelkToken::tertiary, 14));
    m_dismiss->setToolTip(tr("Dismiss"));
    m_dismiss->setAccessibleName(tr("Dismiss"));
    row->addWidget(m_dismiss, 0, Qt::AlignTop);
    connect(m_dismiss, &QToolButton::clicked, this, &ActionMessageBar::dismissed);
    setAccessibleName(tr("Message"));
}

void ActionMessageBar::setMessage(const QString &message)
{
    m_text->setText(message);
    setAccessibleDescription(message);
}

QString ActionMessageBar::message() const
{
    return m_text->text();
}

void ActionMessageBar::setAction(const QString &title)
{
    m_action->setText(title);
    // A hidden button takes no room in the layout, so the text gets its width back.
    m_action->setVisible(!title.isEmpty());
}

void ActionMessageBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), PelkColor::withAlpha(PelkColor::system(PelkColor::System::orange, palette()), 0.14));
    // Painted after the tint so that it lies on top, along the last pixel row: y 29 for a bar 30
    // high.
    p.fillRect(QRect(0, height() - 1, width(), 1), PelkColor::divider(palette()));
}

} // namespace Pelk
