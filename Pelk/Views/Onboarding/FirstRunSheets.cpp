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

// Waits for the window's first show, then presents what is due once the window is up.
class FirstShowWatcher : public QObject
{
public:
    explicit FirstShowWatcher(QWidget *window) : QObject(window), m_window(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show) {
            m_window->removeEventFilter(this);
            QPointer<QWidget> window(m_window);
            QTimer::singleShot(0, m_window, [window] {
                if (window)
                    present(window, BookmarkStore::shared());
            });
            deleteLater();
        }
        return false;
    }

private:
    QWidget *m_window;
};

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
    auto sheet = std::make_shared<QPointer<QDialog>>();
    // Finishing stores the flag and closes; any other close leaves it for next time.
    auto *onboarding = new PermissionsOnboardingView(
        store,
        [sheet] {
            UserDefaults::standard().setBool(onboardingCompletedKey(), true);
            if (*sheet)
                (*sheet)->accept();
        },
        window);
    *sheet = onboarding;
    QObject::connect(onboarding, &QDialog::finished, window, [owner] {
        QTimer::singleShot(0, owner, [owner] {
            if (owner && !current(owner))
                presentWalkthrough(owner);
        });
    });
    showOver(window, onboarding);
}

void presentOnFirstShow(QWidget *window)
{
    if (qEnvironmentVariable("PELK_NO_FIRST_RUN_SHEETS") == QStringLiteral("1"))
        return;
    new FirstShowWatcher(window);
}

} // namespace Pelk::FirstRunSheets
