/*
 * Maps the theme and accent choices to the colour scheme and the colour they stand for.
 */
#include "PreferenceChoices.h"

namespace Pelk {

std::optional<ColorScheme> colorScheme(Theme theme)
{
    switch (theme) {
    case Theme::light:
        return ColorScheme::light;
    case Theme::dark:
        return ColorScheme::dark;
    case Theme::system:
        break;
    }
    return std::nullopt;
}

QColor accentColor(AccentChoice accent)
{
    switch (accent) {
    case AccentChoice::systemBlue:
        return QColor(0, 122, 255);
    case AccentChoice::teal:
        return QColor(48, 176, 199);
    case AccentChoice::purple:
        return QColor(175, 82, 222);
    case AccentChoice::pink:
        return QColor(255, 45, 85);
    case AccentChoice::orange:
        return QColor(255, 149, 0);
    case AccentChoice::green:
        return QColor(52, 199, 89);
    }
    // Reached for a value outside the named cases, such as a cast number; it repeats the system
    // blue.
    return QColor(0, 122, 255);
}

} // namespace Pelk
