/*
 * Describes a bulk rename as plain data: a recipe is an ordered list of steps, and each step is a
 * variant holding the settings of one kind of edit. Nothing here does any editing. Equality is
 * defaulted all the way down, so two recipes are equal when they hold the same kinds of step, with
 * equal settings, in the same order.
 */
#pragma once

#include <QList>
#include <QString>

#include <variant>

namespace Pelk {

enum class RenameCase { Upper, Lower, Title, Sentence };
enum class RenamePosition { Prefix, Suffix };
enum class RenameDateSource { Now, ModifiedDate };

// The editing steps of a bulk rename. Each works on the base name only; the extension is kept.
namespace RenameSteps {
struct Replace
{
    QString find;
    QString with;
    bool useRegex = false;
    bool ignoreCase = false;
    friend bool operator==(const Replace &, const Replace &) = default;
};
struct CaseChange
{
    RenameCase to = RenameCase::Lower;
    friend bool operator==(const CaseChange &, const CaseChange &) = default;
};
// Has the same layout as Suffix, yet must stay a separate type: the variant's active alternative
// is the sole record of which end the text goes to.
struct Prefix
{
    QString text;
    friend bool operator==(const Prefix &, const Prefix &) = default;
};
struct Suffix
{
    QString text;
    friend bool operator==(const Suffix &, const Suffix &) = default;
};
struct Numbering
{
    qint64 start = 1;
    qint64 padding = 0; // minimum number of digits
    QString separator;
    RenamePosition position = RenamePosition::Prefix;
    friend bool operator==(const Numbering &, const Numbering &) = default;
};
struct DateInsert
{
    QString format; // a date pattern such as "yyyy-MM-dd"
    RenameDateSource source = RenameDateSource::Now;
    RenamePosition position = RenamePosition::Prefix;
    QString separator;
    friend bool operator==(const DateInsert &, const DateInsert &) = default;
};
struct ReplaceWhitespace
{
    QString with;
    friend bool operator==(const ReplaceWhitespace &, const ReplaceWhitespace &) = default;
};
struct Truncate
{
    qint64 maxBasenameLength = 0; // in user-perceived characters; negative changes nothing
    friend bool operator==(const Truncate &, const Truncate &) = default;
};
// Has no settings, so two of these steps compare equal at all times.
struct RemoveWhitespace
{
    friend bool operator==(const RemoveWhitespace &, const RemoveWhitespace &) = default;
};
} // namespace RenameSteps

using RenameStep = std::variant<RenameSteps::Replace, RenameSteps::CaseChange, RenameSteps::Prefix,
                                RenameSteps::Suffix, RenameSteps::Numbering, RenameSteps::DateInsert,
                                RenameSteps::ReplaceWhitespace, RenameSteps::Truncate,
                                RenameSteps::RemoveWhitespace>;

// A default recipe has no steps. The same kind of step may appear more than once, since the list
// sets no limit.
struct RenameRecipe
{
    QList<RenameStep> steps;
    friend bool operator==(const RenameRecipe &, const RenameRecipe &) = default;
};

} // namespace Pelk
