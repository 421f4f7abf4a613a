#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace Pelk {

// The window's three layout modes. The raw values are what the default-mode preference and
// the automation action that switches modes hold.
class AppMode
{
public:
    enum Value { Simple, Dual, Pro };

    constexpr AppMode(Value value) : m_value(value) {}

    // Exactly "simple", "dual" or "pro": case-sensitive, nothing trimmed.
    static std::optional<AppMode> fromRawValue(const QString &rawValue);
    // Simple, Dual, Pro, in that order.
    static QList<AppMode> allCases();

    constexpr Value value() const { return m_value; }
    QString rawValue() const;
    // How many panes the mode implies: 1 for Simple, 2 for Dual and Pro.
    int impliedPaneCount() const;

    friend constexpr bool operator==(AppMode a, AppMode b) { return a.m_value == b.m_value; }
    friend constexpr bool operator!=(AppMode a, AppMode b) { return a.m_value != b.m_value; }

private:
    Value m_value;
};

size_t qHash(AppMode mode, size_t seed = 0);

} // namespace Pelk
