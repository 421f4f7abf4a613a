#include "SheetState.h"

namespace Pelk {

SheetState &SheetState::shared()
{
    static SheetState *state = new SheetState;
    return *state;
}

void SheetState::setQuickLookURL(const QUrl &url)
{
    if (m_quickLookURL == url)
        return;
    m_quickLookURL = url;
    Q_EMIT quickLookURLChanged();
}

} // namespace Pelk
