/*
 * Keeps a fixed, ordered list of named steps, lets other code fill them in any order, and runs the
 * filled ones in list order for a window.
 */
#include "StartupSequence.h"

namespace Pelk {

StartupSequence::StartupSequence()
{
    for (const QString &name : stepNames())
        m_steps.append({name, {}});
}

QStringList StartupSequence::stepNames()
{
    return {QStringLiteral("activate"),       QStringLiteral("automation"),   QStringLiteral("clipboardHistory"),
            QStringLiteral("folderAccess"),   QStringLiteral("aiCredentials"), QStringLiteral("launcherLink"),
            QStringLiteral("launcherHotkey"), QStringLiteral("windowHotkey")};
}

void StartupSequence::setStep(const QString &name, Step step)
{
    // A name that is not in stepNames matches nothing, and the step is dropped silently.
    for (Entry &entry : m_steps) {
        if (entry.name == name)
            entry.step = std::move(step);
    }
}

void StartupSequence::run(MainWindow *window)
{
    m_lastRun.clear();
    for (const Entry &entry : m_steps) {
        if (!entry.step)
            continue;
        m_lastRun.append(entry.name);
        entry.step(window);
    }
}

} // namespace Pelk
