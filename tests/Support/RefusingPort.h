#pragma once

#include <QString>
#include <QUrl>

namespace PelkTest {

// A loopback port where nothing listens, held for as long as the object lives: its socket is
// bound but never listens, so a connection to it is refused at once, and no server another
// test starts on port 0 meanwhile can be given it (as it could once a probe had let it go).
class RefusingPort
{
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort &) = delete;
    RefusingPort &operator=(const RefusingPort &) = delete;

    QString text() const { return QString::number(m_port); }
    QUrl httpUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }

private:
    int m_socket = -1;
    quint16 m_port = 0;
};

} // namespace PelkTest
