// CoreServices::previews() in an object of its own: the preview service reads image headers
// through Qt's image reader, so a program linking the core library that never asks for a
// preview (pelk-bench) leaves the service, and the GUI libraries behind it, out. Ending the
// service needs none of its code (its destructor is the implicit one, made where it is used).
#include "CoreServices.h"

#include "Previews/PreviewService.h"

namespace Pelk {

PreviewService &CoreServices::previews()
{
    return m_previews.get([] { return std::make_unique<PreviewService>(); });
}

} // namespace Pelk
