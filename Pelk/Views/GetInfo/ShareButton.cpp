/*
 * A push button that opens a menu of ways to pass the item on. The constructor builds the menu
 * once, and share() shows it at each click.
 */
#include "ShareButton.h"

#include "Platform/DesktopSharing.h"
#include "Platform/DesktopTerms.h"
#include "Platform/FileManagerReveal.h"

#include <QMenu>

namespace Pelk {

ShareButton::ShareButton(QUrl url, FeedbackCallback onFeedback, QWidget *parent)
    : QPushButton(DesktopTerms::text(QStringLiteral("Share via AirDrop")), parent)
    , m_url(std::move(url))
    , m_onFeedback(std::move(onFeedback))
    , m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("getInfo.share"));
    setAutoDefault(false); // Return is the sheet's Done; Space presses this
    // The actions capture this copy, so they need nothing from the button when they run.
    const QUrl item = m_url;
    m_menu->addAction(tr("Copy File"), this, [item] { DesktopSharing::copyFiles({item}); });
    QAction *email = m_menu->addAction(tr("Send by Email…"), this, [item] { DesktopSharing::sendByEmail({item}); });
    // Asked once, when the button is made.
    email->setEnabled(DesktopSharing::canEmail());
    m_menu->addAction(FileManagerReveal::entryTitle(), this, [item] { FileManagerReveal::reveal({item}); });
    connect(this, &QPushButton::clicked, this, &ShareButton::share);
}

void ShareButton::share()
{
    // The point is the button's lower left corner. popup() returns at once, so the feedback is
    // sent while the menu is still open.
    m_menu->popup(mapToGlobal(QPoint(0, height())));
    if (m_onFeedback)
        m_onFeedback(FeedbackKind::success(QStringLiteral("Share sheet opened")));
}

} // namespace Pelk
