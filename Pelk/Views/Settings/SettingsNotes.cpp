/*
 * Supplies the wording for preferences that are stored but not acted on, and adds it to the
 * tooltips of the controls concerned.
 */
#include "SettingsNotes.h"

#include "Models/Preferences/UnreadPreferences.h"

#include <QWidget>

namespace Pelk::SettingsNotes {

QString storedOnly()
{
    return QStringLiteral("Stored for later; Pelk does not act on it yet.");
}

QString nothingKept()
{
    return QStringLiteral("Pelk does not keep this yet, so there is nothing to clear.");
}

void markUnread(QWidget *pane)
{
    for (QWidget *control : pane->findChildren<QWidget *>()) {
        // Object names must be set before this runs. Skipping a tooltip that already has the note
        // keeps a repeated call from adding it twice.
        if (!UnreadPreferences::contains(control->objectName()) || control->toolTip().contains(storedOnly()))
            continue;
        const QString own = control->toolTip();
        control->setToolTip(own.isEmpty() ? storedOnly() : own + QLatin1Char('\n') + storedOnly());
    }
}

} // namespace Pelk::SettingsNotes
