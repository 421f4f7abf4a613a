/*
 * Turns a layout mode into its stored text and back; both directions go through rawValue(), so
 * each spelling is written once.
 */
#include "AppMode.h"

#include <QHashFunctions>

namespace Pelk {

std::optional<AppMode> AppMode::fromRawValue(const QString &rawValue)
{
    for (const AppMode mode : allCases()) {
        if (mode.rawValue() == rawValue)
            return mode;
    }
    return std::nullopt;
}

QList<AppMode> AppMode::allCases()
{
    // A mode left out of this list would be refused by fromRawValue(), which searches nothing
    // else.
    return {Simple, Dual, Pro};
}

QString AppMode::rawValue() const
{
    switch (m_value) {
    case Simple:
        return QStringLiteral("simple");
    case Dual:
        return QStringLiteral("dual");
    case Pro:
        return QStringLiteral("pro");
    }
    return {};
}

int AppMode::impliedPaneCount() const
{
    return m_value == Simple ? 1 : 2;
}

size_t qHash(AppMode mode, size_t seed)
{
    return ::qHash(int(mode.value()), seed);
}

} // namespace Pelk
