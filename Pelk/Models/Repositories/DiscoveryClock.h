#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

namespace Pelk {

// Time as repository discovery sees it: the date it records and the timers that drive its
// rescans, status reads and debounce. The application's runs on the main thread's event loop
// (precise timers, which also fire while a menu is open or a drag runs); a test gives one whose
// time moves only when the test says, so every period is checked without measuring anything.
class DiscoveryClock
{
public:
    // A running timer; destroying it stops it (also from inside its own callback).
    class Timer
    {
    public:
        virtual ~Timer() = default;
    };

    virtual ~DiscoveryClock() = default;
    virtual QDateTime now() const = 0;
    // Calls fire every period, first one period from now, until the timer is destroyed.
    virtual std::unique_ptr<Timer> repeat(std::chrono::milliseconds period, std::function<void()> fire) = 0;
    // Calls fire once, delay from now, unless the timer is destroyed first.
    virtual std::unique_ptr<Timer> once(std::chrono::milliseconds delay, std::function<void()> fire) = 0;

    static std::unique_ptr<DiscoveryClock> system();
};

} // namespace Pelk
