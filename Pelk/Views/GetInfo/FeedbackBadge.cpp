/*
 * Shows one outcome at a time as a rounded capsule. setKind stores the outcome, fills the symbol
 * and text labels and asks for a repaint; paintEvent then draws the capsule behind them from the
 * stored kind. The capsule's colours are looked up at each paint, while the symbol, being a
 * pixmap, is renewed through the palette follower.
 */
#include "FeedbackBadge.h"

#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkMaterial.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace Pelk {

FeedbackBadge::FeedbackBadge(QWidget *parent) : QWidget(parent), m_symbol(new QLabel(this)), m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("getInfo.feedback"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(6);
    // Characters such as < in a message are shown as they are, not read as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(PelkFont::body(m_text->font(), 12));
    row->addWidget(m_symbol);
    row->addWidget(m_text);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(8);
    // With no offset the shadow is an even halo around the capsule.
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 84));
    setGraphicsEffect(shadow);
    setAttribute(Qt::WA_TranslucentBackground);
}

QString FeedbackBadge::message() const
{
    return m_text->text();
}

QColor FeedbackBadge::colour() const
{
    return PelkColor::system(m_kind.kind == FeedbackKind::Kind::success ? PelkColor::System::green : PelkColor::System::red,
                             palette());
}

void FeedbackBadge::setKind(const FeedbackKind &kind)
{
    m_kind = kind;
    m_text->setText(kind.message);
    const auto symbol = kind.kind == FeedbackKind::Kind::success ? PelkSymbol::Name::checkmarkCircleFill
                                                                 : PelkSymbol::Name::exclamationTriangleFill;
    const auto system = kind.kind == FeedbackKind::Kind::success ? PelkColor::System::green : PelkColor::System::red;
    // In the colour of each theme the badge is shown in: it may stay while the theme changes.
    PaletteFollower::follow(m_symbol, QStringLiteral("symbol"), [symbol, system](QWidget *target, const QPalette &inherited) {
        // The target is the label passed to follow, so the cast holds; the lambda keeps copies of
        // the symbol and colour and does not need the badge.
        static_cast<QLabel *>(target)->setPixmap(PelkSymbol::icon(symbol, PelkColor::system(system, inherited), 14).pixmap(14, 14));
    });
    setAccessibleName(kind.message);
    // The new message may be longer or shorter than the last, and the capsule is drawn to the
    // widget's size.
    adjustSize();
    update();
}

void FeedbackBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside the
    // widget. A badge 30 high gives a capsule 29 high with a radius of 14.5, so its ends are half
    // circles.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = capsule.height() / 2.0;
    painter.setBrush(PelkMaterial::inspector(palette()));
    painter.setPen(QPen(PelkColor::withAlpha(colour(), 0.4), 1));
    painter.drawRoundedRect(capsule, radius, radius);
}

} // namespace Pelk
