#pragma once

#include "Platform/CancellationToken.h"

#include <QString>
#include <QStringView>

namespace Pelk {

// Tidies the white space of YAML line by line, without parsing it: tabs become two spaces,
// trailing spaces go, and of each run of empty lines only the first stays.
namespace YAMLPretty {

// Lines as PreviewText::LineReader splits them (a CR LF ends a line), joined with line feeds.
// The token is checked between lines (CancelledError).
QString prettyPrint(QStringView text, const CancellationToken &token = {});

} // namespace YAMLPretty

} // namespace Pelk
