#pragma once

#include <QDateTime>
#include <QString>

namespace Pelk {

// One line of a blamed file.
struct BlameLine
{
    int line = 0;     // line number in the current file
    QString sha;      // commit that last changed the line
    QString author;   // empty when that commit's headers give none
    QDateTime date;   // author time; 1970-01-01 UTC when unknown
    QString content;  // the line without git's leading tab

    friend bool operator==(const BlameLine &, const BlameLine &) = default;
};

} // namespace Pelk
