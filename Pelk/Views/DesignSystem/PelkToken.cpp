/*
 * Resolves colour tokens against a palette and makes icons that follow it. An icon holds a
 * painting function and a token instead of finished pixels; its engine looks up the application's
 * palette whenever it draws, so a palette change shows at the next repaint without a new icon.
 * Rendered pixmaps go through Qt's shared pixmap cache under a key that includes the colour. Both
 * icon factories differ just in the painting function they hand to the engine.
 */
#include "PelkToken.h"

#include "PelkColor.h"
#include "PelkContrast.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <functional>

namespace Pelk::PelkTokens {

namespace {

constexpr qreal disabledOpacity = 0.38;

QColor enabledColour(PelkToken token, const QPalette &palette)
{
    switch (token) {
    case PelkToken::primary: return PelkColor::primary(palette);
    case PelkToken::secondary: return PelkColor::secondary(palette);
    case PelkToken::tertiary: return PelkColor::tertiary(palette);
    case PelkToken::accent: return PelkContrast::legible(PelkColor::accent(palette), palette);
    case PelkToken::danger: return PelkContrast::legible(PelkColor::system(PelkColor::System::red, palette), palette);
    case PelkToken::success: return PelkContrast::legible(PelkColor::system(PelkColor::System::green, palette), palette);
    case PelkToken::warning: return PelkContrast::legible(PelkColor::system(PelkColor::System::orange, palette), palette);
    }
    // Reached for a value outside the enumeration. The switch has no default, so compilers can
    // warn when a new token is not handled.
    return PelkColor::primary(palette);
}

// A symbol painted when it is asked for, in the token's colour of the application's palette
// of that moment.
class TokenSymbolEngine : public QIconEngine
{
public:
    using Painter = std::function<void(QPainter *, const QRectF &, const QColor &)>;

    TokenSymbolEngine(QString key, Painter painter, PelkToken token)
        : m_key(std::move(key)), m_painter(std::move(painter)), m_token(token)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        m_painter(painter, QRectF(rect), colourFor(mode));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        const QColor colour = colourFor(mode);
        // Whatever changes the pixels must be in this key, or a stale picture would be returned.
        // The colour is written with its alpha, which gives disabled icons and each palette their
        // own entries.
        const QString cacheKey = QStringLiteral("pelk-token-%1-%2x%3-%4")
                                     .arg(m_key)
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(colour.name(QColor::HexArgb));
        QPixmap pixmap;
        if (QPixmapCache::find(cacheKey, &pixmap))
            return pixmap;
        pixmap = QPixmap(size);
        // A new pixmap's content is undefined until it is filled.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The symbol is fitted into a centred square: a size of 24 by 16 gives a side of 16,
        // starting at x 4 and y 0.
        const int side = std::min(size.width(), size.height());
        m_painter(&painter, QRectF((size.width() - side) / 2.0, (size.height() - side) / 2.0, side, side), colour);
        painter.end();
        Q_UNUSED(state);
        QPixmapCache::insert(cacheKey, pixmap);
        return pixmap;
    }

    QIconEngine *clone() const override { return new TokenSymbolEngine(m_key, m_painter, m_token); }
    QString key() const override { return QStringLiteral("PelkTokenSymbol"); }

private:
    QColor colourFor(QIcon::Mode mode) const
    {
        const QPalette palette = QApplication::palette();
        // Selected and hovered icons use the same colour as normal ones.
        return colour(m_token, palette, mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active);
    }

    QString m_key;
    Painter m_painter;
    PelkToken m_token;
};

} // namespace

QColor colour(PelkToken token, const QPalette &palette, QPalette::ColorGroup group)
{
    // The shade is always worked out from the active group, on a copy, so that a disabled colour
    // is not dimmed once by the palette and again by the opacity below.
    QPalette active = palette;
    active.setCurrentColorGroup(QPalette::Active);
    const QColor enabled = enabledColour(token, active);
    if (group != QPalette::Disabled)
        return enabled;
    return PelkColor::withAlpha(enabled, disabledOpacity);
}

QIcon symbol(PelkSymbol::Name name, PelkToken token, int side, qreal weight)
{
    Q_UNUSED(side);
    auto painter = [name, weight](QPainter *p, const QRectF &square, const QColor &colour) {
        PelkSymbol::paint(p, square, name, colour, weight);
    };
    // The weight is in the key because the same symbol in two weights must not share a cached
    // pixmap. The icon takes ownership of the engine.
    return QIcon(new TokenSymbolEngine(QStringLiteral("%1-%2-%3").arg(int(name)).arg(int(token)).arg(weight), painter, token));
}

QIcon symbolFor(const QString &systemName, PelkToken token, int side)
{
    // A trial lookup, where the colour does not matter: an unknown name gives a null icon here
    // rather than one that paints nothing.
    if (PelkSymbol::iconFor(systemName, Qt::black, side).isNull())
        return {};
    // The name is captured by value, since the icon outlives this call and the reference passed
    // in.
    auto painter = [systemName](QPainter *p, const QRectF &square, const QColor &colour) {
        const int pixels = int(square.width());
        const qreal ratio = p->device() ? p->device()->devicePixelRatioF() : 1.0;
        const QIcon tinted = PelkSymbol::iconFor(systemName, colour, pixels);
        p->drawPixmap(square.topLeft(), tinted.pixmap(QSize(pixels, pixels), ratio));
    };
    return QIcon(new TokenSymbolEngine(systemName + QStringLiteral("-") + QString::number(int(token)), painter, token));
}

} // namespace Pelk::PelkTokens
