#pragma once

#include <QtGlobal>

#include <memory>
#include <mutex>

namespace Pelk {

// One service of a services owner that is made on first use (from any thread) and ended by
// its owner, in the order the owner chooses. How to end it is taken where it is made: an owner
// whose program never makes a service neither calls nor links that service's code (pelk-bench
// makes no previews, so it does not load the image reader's GUI libraries).
template<typename T>
class LazyService
{
public:
    template<typename Make>
    T &get(Make make)
    {
        std::call_once(m_made, [&] { m_value = Owned(make().release(), &destroy); });
        if (!m_value)
            qFatal("Pelk: a service was used after its owner ended it");
        return *m_value;
    }
    void reset() { m_value.reset(); }
    // The service when it was made and not yet ended; for the owner's own ending steps.
    T *ifMade() const { return m_value.get(); }

private:
    using Owned = std::unique_ptr<T, void (*)(T *)>;
    static void destroy(T *value) { delete value; }

    std::once_flag m_made;
    Owned m_value{nullptr, nullptr};
};

} // namespace Pelk
