/*
 * Defines the setters that SheetState.h declares from its field table, and reaches the shared
 * state through the current AppServices.
 */
#include "SheetState.h"

#include "AppServices.h"

namespace Pelk {

SheetState &SheetState::shared()
{
    return AppServices::current().sheets();
}

// Stores before it emits, so a directly connected slot already reads the new value. Writing an
// equal value emits nothing: repeating the toast text on show does not restart its timer.
#define PELK_SHEET_SETTER(name, setter, Type)                                                      \
    void SheetState::setter(const Type &value)                                                     \
    {                                                                                              \
        if (m_##name == value)                                                                     \
            return;                                                                                \
        m_##name = value;                                                                          \
        Q_EMIT name##Changed();                                                                    \
    }
PELK_SHEET_FIELDS(PELK_SHEET_SETTER)
#undef PELK_SHEET_SETTER

} // namespace Pelk
