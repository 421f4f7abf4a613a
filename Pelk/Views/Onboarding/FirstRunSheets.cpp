/*
 * Chains two dialogs over a window, the folder onboarding first and the walkthrough after it, each
 * skipped once its stored flag is set. The dialog now showing is kept in a dynamic property of the
 * window itself, which present() reads to avoid stacking a second one and which is cleared when
 * the dialog finishes.
 */
#include "FirstRunSheets.h"

#include "PermissionsOnboardingView.h"
#include "WalkthroughView.h"

#include "Models/Permissions/BookmarkStore.h"
#include "Platform/UserDefaults.h"

#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace Pelk::FirstRunSheets {

namespace {

constexpr char currentProperty[] = "pelk.firstRunSheet";

void showOver(QWidget *window, QDialog *dialog)
{
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Held as a QPointer, so current() gives null rather than a dangling pointer if the dialog is
    // destroyed without finishing.
    window->setProperty(currentProperty, QVariant::fromValue(QPointer<QDialog>(dialog)));
    QPointer<QWidget> owner(window);
    QObject::connect(dialog, &QDialog::finished, window, [owner] {
        if (owner)
            owner->setProperty(currentProperty, QVariant());
    });
    dialog->open();
}

void presentWalkthrough(QWidget *window)
{
    if (UserDefaults::standard().boolValue(WalkthroughView::seenKey(), false))
        return;
    showOver(window, new WalkthroughView(window));
}

} // namespace

QString onboardingCompletedKey()
{
    return QStringLiteral("permissionsOnboardingCompleted");
}

QDialog *current(QWidget *window)
{
    return window->property(currentProperty).value<QPointer<QDialog>>().data();
}

void present(QWidget *window, BookmarkStore &store)
{
    if (current(window))
        return;
    if (UserDefaults::standard().boolValue(onboardingCompletedKey(), false)) {
        presentWalkthrough(window);
        return;
    }
    QPointer<QWidget> owner(window);
    // The callback is needed before the dialog exists, so it shares this slot, which is filled
    // right after construction.
    auto sheet = std::make_shared<QPointer<QDialog>>();
    // Finishing stores the flag and closes; any other close leaves it for next time.
    auto *onboarding = new PermissionsOnboardingView(
        store,
        [sheet] {
            // Stored before accept(), so the flag is already set when the finished handlers run.
            UserDefaults::standard().setBool(onboardingCompletedKey(), true);
            if (*sheet)
                (*sheet)->accept();
        },
        window);
    *sheet = onboarding;
    // This handler is connected before the one in showOver and so runs first, while the property
    // still names the onboarding. Waiting for the next event loop turn lets the property be
    // cleared; otherwise current() would still find the old dialog and no walkthrough would
    // follow. It runs for any result, so the walkthrough also follows an onboarding that was
    // merely closed.
    QObject::connect(onboarding, &QDialog::finished, window, [owner] {
        QTimer::singleShot(0, owner, [owner] {
            if (owner && !current(owner))
                presentWalkthrough(owner);
        });
    });
    showOver(window, onboarding);
}

void presentWhenDue(QWidget *window)
{
    if (qEnvironmentVariable("PELK_NO_FIRST_RUN_SHEETS") == QStringLiteral("1"))
        return;
    present(window, BookmarkStore::shared());
}

} // namespace Pelk::FirstRunSheets
