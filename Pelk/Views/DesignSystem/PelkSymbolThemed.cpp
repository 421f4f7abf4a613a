#include "PelkSymbol.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace Pelk::PelkSymbol {

namespace {

// Names drawn here under another spelling than the one table of named().
const QHash<QString, Name> &drawnAliases()
{
    static const QHash<QString, Name> aliases{
        {QStringLiteral("lock.shield"), Name::lockShield},
        {QStringLiteral("clock.arrow.circlepath"), Name::clockArrowCirclepath},
        {QStringLiteral("sidebar.squares.left"), Name::sidebarLeft},
    };
    return aliases;
}

// System symbols without a drawn counterpart, by the freedesktop icon that stands for them.
const QHash<QString, QString> &themeNames()
{
    static const QHash<QString, QString> names{
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system-symbolic")},
        {QStringLiteral("paintpalette"), QStringLiteral("color-select-symbolic")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("avatar-default-symbolic")},
        {QStringLiteral("bolt"), QStringLiteral("thunderbolt-symbolic")},
        {QStringLiteral("info.circle"), QStringLiteral("help-about-symbolic")},
        {QStringLiteral("keyboard"), QStringLiteral("input-keyboard-symbolic")},
        {QStringLiteral("hand.raised"), QStringLiteral("channel-secure-symbolic")},
        {QStringLiteral("arrow.up.arrow.down.circle"), QStringLiteral("view-sort-descending-symbolic")},
        {QStringLiteral("arrow.up.arrow.down"), QStringLiteral("view-sort-descending-symbolic")},
        {QStringLiteral("power"), QStringLiteral("system-shutdown-symbolic")},
        {QStringLiteral("macwindow"), QStringLiteral("video-display-symbolic")},
        {QStringLiteral("checkmark.shield"), QStringLiteral("channel-secure-symbolic")},
        {QStringLiteral("rectangle.compress.vertical"), QStringLiteral("format-justify-fill-symbolic")},
        {QStringLiteral("list.bullet.rectangle"), QStringLiteral("view-list-bullet-symbolic")},
        {QStringLiteral("list.bullet.rectangle.portrait"), QStringLiteral("view-list-bullet-symbolic")},
        {QStringLiteral("sum"), QStringLiteral("drive-harddisk-symbolic")},
        {QStringLiteral("character"), QStringLiteral("font-select-symbolic")},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("applications-engineering-symbolic")},
        {QStringLiteral("externaldrive.connected.to.line.below"), QStringLiteral("drive-removable-media-symbolic")},
        {QStringLiteral("nosign"), QStringLiteral("action-unavailable-symbolic")},
        {QStringLiteral("star"), QStringLiteral("emblem-favorite-symbolic")},
        {QStringLiteral("folder.badge.gearshape"), QStringLiteral("folder-saved-search-symbolic")},
        {QStringLiteral("tag"), QStringLiteral("bookmark-new-symbolic")},
        {QStringLiteral("number.circle"), QStringLiteral("view-list-ordered-symbolic")},
        {QStringLiteral("number"), QStringLiteral("view-list-ordered-symbolic")},
        {QStringLiteral("line.3.horizontal"), QStringLiteral("open-menu-symbolic")},
        {QStringLiteral("sparkle.magnifyingglass"), QStringLiteral("system-search-symbolic")},
        {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("edit-find-symbolic")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("preferences-other-symbolic")},
        {QStringLiteral("scope"), QStringLiteral("find-location-symbolic")},
        {QStringLiteral("arrow.counterclockwise"), QStringLiteral("edit-undo-symbolic")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("edit-undo-symbolic")},
        {QStringLiteral("minus.circle"), QStringLiteral("list-remove-symbolic")},
        {QStringLiteral("arrow.down.right.circle"), QStringLiteral("format-indent-more-symbolic")},
        {QStringLiteral("arrow.clockwise.circle"), QStringLiteral("view-refresh-symbolic")},
    };
    return names;
}

// A symbolic theme icon recoloured like the drawn symbols (its shape in the given colour).
QIcon tinted(const QIcon &themed, const QColor &colour, int side)
{
    QIcon result;
    for (const qreal scale : {1.0, 2.0}) {
        QPixmap pixmap = themed.pixmap(QSize(side, side), scale);
        if (pixmap.isNull())
            continue;
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRect(QPoint(0, 0), pixmap.size()), colour);
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace

// Bare sessions name no theme, or one without file icons; the bundled Adwaita theme
// (adwaita-icon-theme) has them, and the symbolic icons that stand for system symbols.
void ensureIconTheme()
{
    static const bool done = [] {
        if (!QIcon::hasThemeIcon(QStringLiteral("folder"))) {
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
            if (!QIcon::hasThemeIcon(QStringLiteral("folder")))
                QIcon::setThemeName(QStringLiteral("Adwaita"));
        }
        return true;
    }();
    Q_UNUSED(done);
}

QIcon iconFor(const QString &systemName, const QColor &colour, int side)
{
    if (const std::optional<Name> drawn = named(systemName))
        return icon(*drawn, colour, side);
    if (const auto alias = drawnAliases().constFind(systemName); alias != drawnAliases().constEnd())
        return icon(*alias, colour, side);
    const QString themeName = themeNames().value(systemName);
    if (themeName.isEmpty())
        return {};
    ensureIconTheme();
    const QIcon themed = QIcon::fromTheme(themeName);
    return themed.isNull() ? QIcon() : tinted(themed, colour, side);
}

} // namespace Pelk::PelkSymbol
