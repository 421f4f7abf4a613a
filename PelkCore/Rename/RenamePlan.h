#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace Pelk {

struct RenameStatus
{
    enum class Kind { Invalid, Ok, Collision, Noop };
    Kind kind = Kind::Noop;
    QString reason; // for Invalid: "Empty basename", "Contains '/'", "Contains null character", "Reserved name",
                    // "Longer than 255 bytes"

    static RenameStatus invalid(QString reason) { return {Kind::Invalid, std::move(reason)}; }
    static RenameStatus ok() { return {Kind::Ok, {}}; }
    static RenameStatus collision() { return {Kind::Collision, {}}; }
    static RenameStatus noop() { return {Kind::Noop, {}}; }

    friend bool operator==(const RenameStatus &, const RenameStatus &) = default;
};

struct RenamePlanEntry
{
    QUrl source;
    QUrl target;
    RenameStatus status;
    friend bool operator==(const RenamePlanEntry &, const RenamePlanEntry &) = default;
};

// One entry per input item, in input order. Only the Ok entries are ever carried out.
struct RenamePlan
{
    QList<RenamePlanEntry> entries;

    bool hasErrors() const;
    QList<RenamePlanEntry> actionable() const;

    friend bool operator==(const RenamePlan &, const RenamePlan &) = default;
};

} // namespace Pelk
