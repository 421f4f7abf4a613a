#pragma once

#include <QtGlobal>

#include <memory>
#include <mutex>

namespace Pelk {

// One service of a services owner that is made on first use (from any thread) and ended by
// its owner, in the order the owner chooses.
template<typename T>
class LazyService
{
public:
    template<typename Make>
    T &get(Make make)
    {
        std::call_once(m_made, [&] { m_value = make(); });
        if (!m_value)
            qFatal("Pelk: a service was used after its owner ended it");
        return *m_value;
    }
    void reset() { m_value.reset(); }
    // The service when it was made and not yet ended; for the owner's own ending steps.
    T *ifMade() const { return m_value.get(); }

private:
    std::once_flag m_made;
    std::unique_ptr<T> m_value;
};

} // namespace Pelk
