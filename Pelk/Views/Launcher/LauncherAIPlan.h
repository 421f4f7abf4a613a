#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace Pelk {

// What the AI planner suggests for a launcher query: one verb with its argument, and whether
// it stands in for a path the model made up. Shaped as the planner gives it, so the planner's
// plans drop in.
struct LauncherAIPlan
{
    struct Open { QString path; };
    struct Search { std::optional<QString> scope; QString filter; };
    struct Reveal { QString path; };
    struct Snippet { QString name; };
    struct Connection { QString name; };
    struct Answer { QString text; };
    using Verb = std::variant<Open, Search, Reveal, Snippet, Connection, Answer>;

    Verb verb;
    bool degradedFromHallucination = false;
};

} // namespace Pelk
