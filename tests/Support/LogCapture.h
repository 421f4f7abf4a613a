#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace PelkTest {

// Takes every message logged while it lives, from any thread, instead of the output: for tests
// of what is logged and how much. One at a time.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList messages() const;
    // The length of the longest message taken, 0 when there was none.
    qsizetype longest() const;

private:
    QtMessageHandler m_previous;
};

} // namespace PelkTest
