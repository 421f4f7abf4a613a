#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace Pelk {

class MainWindow;

// What runs each time a main window's content is shown (the first window, and every new one
// after all were closed), in this order:
//   "activate"            the window is shown, raised and given the focus;
//   "automation"          the automation interface is (re)installed for the window model;
//   "clipboardHistory"    the clipboard history's poll starts (nothing while it runs);
//   "folderAccess"        the folder-access onboarding, while it was never completed;
//   "aiCredentials"       the AI provider's AWS credential lookup is set;
//   "launcherLink"        the launcher is linked to the window model;
//   "launcherHotkey"      the launcher's global hot key, unless switched off;
//   "windowHotkey"        the main window's global hot key, unless switched off.
// The owners of those parts put their work in with setStep; a step nobody filled does nothing.
class StartupSequence
{
public:
    using Step = std::function<void(MainWindow *window)>;

    StartupSequence();

    static QStringList stepNames();
    void setStep(const QString &name, Step step);
    void run(MainWindow *window);

    // The steps of the last run that have work, in the order they ran.
    const QStringList &lastRun() const { return m_lastRun; }

private:
    struct Entry
    {
        QString name;
        Step step;
    };
    QList<Entry> m_steps;
    QStringList m_lastRun;
};

} // namespace Pelk
