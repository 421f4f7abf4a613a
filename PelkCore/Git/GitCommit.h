#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace Pelk {

// One commit of a history listing. Views identify commits by sha.
struct GitCommit
{
    QString sha;
    QString author;
    QDateTime date;              // author date; 1970-01-01 UTC when git's text could not be read
    QString subject;
    std::optional<QString> body; // absent when empty

    friend bool operator==(const GitCommit &, const GitCommit &) = default;
};

} // namespace Pelk
