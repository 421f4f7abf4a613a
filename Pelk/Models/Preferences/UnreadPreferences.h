#pragma once

#include <QStringList>

namespace Pelk {

// The preferences the settings window stores and nothing else in Pelk reads yet, by property
// name (the name their controls carry). Each such control says so where it is shown
// (SettingsNotes); the settings suite holds this list to the sources, so a preference that
// gains a reader has to leave it, and one that loses its last reader has to join it.
namespace UnreadPreferences {

const QStringList &properties();
bool contains(const QString &property);

// Keys the Privacy pane's "Clear …" buttons remove that nothing writes yet.
const QStringList &unwrittenHistoryKeys();

} // namespace UnreadPreferences

} // namespace Pelk
