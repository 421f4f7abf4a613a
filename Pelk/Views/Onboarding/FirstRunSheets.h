#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace Pelk {

class BookmarkStore;

// The first-run sheets of a main window, one window-modal dialog at a time: the folder-access
// onboarding while "permissionsOnboardingCompleted" is false (only its two finishing buttons
// set it, so it comes back with the next main window until then), then the walkthrough while
// "pelk.hasSeenOnboarding" is false (any way of closing it sets that).
namespace FirstRunSheets {

QString onboardingCompletedKey(); // "permissionsOnboardingCompleted"

// Shows what is due over window now. Does nothing while the window already shows one.
void present(QWidget *window, BookmarkStore &store);
// present() with the shared bookmark store, as a main window's start-up does; not at all
// when the environment variable PELK_NO_FIRST_RUN_SHEETS is "1" (the test runner, tools that
// take pictures of the window).
void presentWhenDue(QWidget *window);
// The first-run dialog the window shows now, if any.
QDialog *current(QWidget *window);

} // namespace FirstRunSheets

} // namespace Pelk
