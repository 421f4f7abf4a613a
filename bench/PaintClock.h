#pragma once

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>

namespace PelkBench {

// Notes the time of the first paint of a list's rows after it is armed: the rows of that
// paint are drawn when `then` runs, with the microseconds since the timer started.
class PaintClock : public QObject
{
public:
    PaintClock(QAbstractItemView *list, QElapsedTimer &timer, int minimumRows = 1)
        : m_list(list), m_timer(timer), m_minimumRows(minimumRows)
    {
        list->viewport()->installEventFilter(this);
    }
    void arm(std::function<void(qint64)> then) { m_then = std::move(then); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_then && m_list->model()->rowCount() >= m_minimumRows) {
            // Runs once the rows of this paint are drawn.
            auto then = std::exchange(m_then, {});
            QTimer::singleShot(0, this, [this, then] { then(m_timer.nsecsElapsed() / 1000); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractItemView *m_list;
    QElapsedTimer &m_timer;
    int m_minimumRows;
    std::function<void(qint64)> m_then;
};

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace PelkBench
