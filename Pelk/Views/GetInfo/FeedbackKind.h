#pragma once

#include <QString>

#include <functional>

namespace Pelk {

// The outcome of a Get Info edit or action, shown in the sheet's badge: a success with its
// short text, or an error with the failing call's sentence.
struct FeedbackKind
{
    enum class Kind { success, error };
    Kind kind = Kind::success;
    QString message;

    static FeedbackKind success(QString message) { return {Kind::success, std::move(message)}; }
    static FeedbackKind error(QString message) { return {Kind::error, std::move(message)}; }

    friend bool operator==(const FeedbackKind &, const FeedbackKind &) = default;
};

// What every section that edits or acts is given: the sheet's present().
using FeedbackCallback = std::function<void(const FeedbackKind &)>;

} // namespace Pelk
