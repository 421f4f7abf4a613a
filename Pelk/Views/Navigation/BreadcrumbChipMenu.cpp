#include "BreadcrumbChipMenu.h"

#include "Platform/FileManagerReveal.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>

namespace Pelk::BreadcrumbChipMenu {

namespace {
constexpr int projectSearchDepth = 32;

void copyText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}
} // namespace

Facts gather(const QUrl &chipURL)
{
    Facts facts;
    if (!chipURL.isLocalFile())
        return facts;
    facts.root = WorkspaceDetection::detect(chipURL, projectSearchDepth);
    facts.isFolder = QFileInfo(chipURL.toLocalFile()).isDir();
    return facts;
}

QString urlText(const QUrl &chipURL, const LocationScope &scope, const Facts &facts)
{
    QUrl url = chipURL;
    if (scope.isLocal() && facts.isFolder && !url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path(QUrl::FullyDecoded) + QLatin1Char('/'), QUrl::DecodedMode);
    return QString::fromUtf8(url.toEncoded());
}

void fill(QMenu *menu, const BreadcrumbSegment &chip, const LocationScope &scope, const Facts &facts, const Actions &actions)
{
    const QUrl url = chip.url;
    const QString path = LocationScope::pathOf(url);
    menu->addAction(QStringLiteral("Copy Path"), menu, [path] { copyText(path); });
    const QString asURL = urlText(url, scope, facts);
    menu->addAction(QStringLiteral("Copy as URL"), menu, [asURL] { copyText(asURL); });
    if (actions.openInNewTab) {
        const auto open = actions.openInNewTab;
        menu->addAction(QStringLiteral("Open in New Tab"), menu, [open, url] { open(url); });
    }
    if (!scope.isLocal())
        return;
    if (const std::optional<QString> jump = BreadcrumbPath::jumpToRootTitle(url, facts.root)) {
        menu->addSeparator();
        const QUrl root = facts.root->url;
        const auto navigate = actions.navigate;
        menu->addAction(*jump, menu, [navigate, root] { navigate(root); });
    }
    menu->addSeparator();
    menu->addAction(FileManagerReveal::entryTitle(), menu, [url] { FileManagerReveal::reveal({url}); });
}

} // namespace Pelk::BreadcrumbChipMenu
