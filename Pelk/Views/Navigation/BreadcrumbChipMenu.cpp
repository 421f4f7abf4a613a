/*
 * Builds a breadcrumb chip's context menu in two steps: gather reads the disk, then fill turns
 * those facts into menu entries. The entries hold their own copies of texts, URLs and callbacks,
 * so the chip may be gone by the time one is chosen.
 */
#include "BreadcrumbChipMenu.h"

#include "Platform/FileManagerReveal.h"
#include "Platform/FileNameCodec.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include <sys/stat.h>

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
    struct stat st {};
    // stat follows symbolic links, so a link to a folder counts as a folder; a path it cannot look
    // up leaves this false.
    facts.isFolder = ::stat(FileNameCodec::encode(FileNameCodec::localPath(chipURL)).constData(), &st) == 0 && S_ISDIR(st.st_mode);
    return facts;
}

QString urlText(const QUrl &chipURL, const LocationScope &scope, const Facts &facts)
{
    QUrl url = chipURL;
    // Through the codec, so that a name that is not UTF-8 keeps its percent-encoded bytes.
    if (scope.isLocal() && facts.isFolder && url.isLocalFile() && !url.path().endsWith(QLatin1Char('/')))
        url = FileNameCodec::fileUrl(FileNameCodec::localPath(url) + QLatin1Char('/'));
    return QString::fromUtf8(url.toEncoded());
}

void fill(QMenu *menu, const BreadcrumbSegment &chip, const LocationScope &scope, const Facts &facts, const Actions &actions)
{
    const QUrl url = chip.url;
    const QString path = LocationScope::pathOf(url);
    // Plain text cannot carry bytes that are not UTF-8: the path is copied as it is shown.
    menu->addAction(QStringLiteral("Copy Path"), menu, [path] { copyText(FileNameCodec::display(path)); });
    const QString asURL = urlText(url, scope, facts);
    menu->addAction(QStringLiteral("Copy as URL"), menu, [asURL] { copyText(asURL); });
    if (actions.openInNewTab) {
        // Copied because actions is the caller's local: showChipMenu opens the menu with popup,
        // which returns before an entry is chosen.
        const auto open = actions.openInNewTab;
        menu->addAction(QStringLiteral("Open in New Tab"), menu, [open, url] { open(url); });
    }
    if (!scope.isLocal())
        return;
    // A title has to imply a root, since facts.root is dereferenced below on the strength of the
    // title alone.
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
