#pragma once

#include <QString>

#include <optional>

namespace Pelk {

// What an HTTP status means to the user, as one sentence that ends with the status itself,
// then what the server said of it (its short summary, quoted as text) when it said anything:
// "The server refused access (HTTP 403). It said: “Forbidden”".
namespace HttpStatusText {

QString sentence(int status, const std::optional<QString> &said = std::nullopt);

} // namespace HttpStatusText

} // namespace Pelk
