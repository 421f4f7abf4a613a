/*
 * Turns the result of an update check into a message box on a window. attach() subscribes the
 * window to finished checks, and present() then decides whether to speak and which buttons to
 * offer. title() and message() hold the wording and depend only on the result and the running
 * version.
 */
#include "UpdateAlerts.h"

#include "Models/Updates/UpdateManager.h"
#include "Platform/BundleInfo.h"
#include "Platform/DesktopOpener.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace Pelk::UpdateAlerts {

namespace {

// Set on the window itself, so repeated attach() calls leave a single connection and a single
// alert per check.
constexpr char attachedProperty[] = "pelk.updateAlertsAttached";

void present(QWidget *window, const UpdateCheckResult &result, bool userInitiated)
{
    const bool found = result.outcome == UpdateCheckResult::Outcome::updateAvailable;
    if (!found && !userInitiated)
        return; // automatic checks speak only when there is something new
    auto *alert = new QMessageBox(found ? QMessageBox::Information : QMessageBox::NoIcon, title(result), message(result),
                                  QMessageBox::NoButton, window);
    // Version and release notes come from the feed; any markup in them is shown literally instead
    // of rendered.
    alert->setTextFormat(Qt::PlainText);
    alert->setWindowModality(Qt::WindowModal);
    // open() returns at once, so the box cannot be deleted here and frees itself when closed.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // An update without a page to open gets a plain OK button.
    if (found && !result.release.pageURL.isEmpty()) {
        QPushButton *open = alert->addButton(QStringLiteral("Open Download Page"), QMessageBox::AcceptRole);
        // Copied because the click comes long after this call, when the result reference may be
        // gone.
        const QUrl page = result.release.pageURL; // https only (UpdateFeed)
        QObject::connect(open, &QPushButton::clicked, alert, [page] { DesktopOpener::open(page); });
        alert->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
    } else {
        alert->addButton(QMessageBox::Ok);
    }
    alert->open();
}

} // namespace

QString title(const UpdateCheckResult &result)
{
    switch (result.outcome) {
    case UpdateCheckResult::Outcome::updateAvailable:
        return QStringLiteral("A new version of Pelk is available");
    case UpdateCheckResult::Outcome::upToDate:
        return QStringLiteral("You're up to date");
    case UpdateCheckResult::Outcome::notConfigured:
        return QStringLiteral("No update feed is set");
    case UpdateCheckResult::Outcome::failed:
        break;
    }
    // Reached by the failed outcome. The switch has no default, so compilers can warn when a new
    // outcome is left out.
    return QStringLiteral("Update check failed");
}

QString message(const UpdateCheckResult &result)
{
    switch (result.outcome) {
    case UpdateCheckResult::Outcome::updateAvailable: {
        // Both values go into one arg() call, so a "%2" inside the version would stay as it is.
        // Version 2.1 over 2.0 gives "Pelk 2.1 is available; you have 2.0."
        QString text = QStringLiteral("Pelk %1 is available; you have %2.").arg(result.release.version, BundleInfo::current().shownVersion());
        if (!result.release.notes.isEmpty())
            text += QStringLiteral("\n\n") + result.release.notes;
        return text;
    }
    case UpdateCheckResult::Outcome::upToDate:
        return QStringLiteral("Pelk %1 is the newest version.").arg(BundleInfo::current().shownVersion());
    case UpdateCheckResult::Outcome::notConfigured:
        return QStringLiteral("Pelk looks for updates at the https address of the \u201cupdateFeedURL\u201d setting, "
                              "and none is set.");
    case UpdateCheckResult::Outcome::failed:
        break;
    }
    return result.failureMessage;
}

void attach(QWidget *window)
{
    if (window->property(attachedProperty).toBool())
        return;
    window->setProperty(attachedProperty, true);
    QPointer<QWidget> owner(window);
    // With the window as context, the connection ends when the window is destroyed.
    QObject::connect(&UpdateManager::shared().updaterController(), &UpdateChecker::checkFinished, window,
                     [owner](const UpdateCheckResult &result, bool userInitiated) {
                         if (owner)
                             present(owner, result, userInitiated);
                     });
}

void checkNow(QWidget *window)
{
    // Attached before the check starts, so that its result finds a listener.
    attach(window);
    UpdateManager::shared().checkForUpdates();
}

} // namespace Pelk::UpdateAlerts
