#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace Pelk {

// A text typed by its trigger word in the terminal that expands into its body (which may hold
// tokens); note says what it is for and may be empty. Lists tell snippets apart by id.
struct Snippet
{
    QUuid id;
    QString trigger;
    QString body;
    QString note;

    friend bool operator==(const Snippet &, const Snippet &) = default;

    // {"body", "id" (upper-case UUID), "note", "trigger"}.
    QJsonObject toJson() const;
    // All four keys are required, as strings, and "id" must be a UUID in the hyphenated form;
    // other keys are ignored. Nothing when any of that fails.
    static std::optional<Snippet> fromJson(const QJsonValue &value);
};

} // namespace Pelk
