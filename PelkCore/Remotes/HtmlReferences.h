#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace Pelk {

// Character references as an HTML page spells them, read the way a browser reads them: every
// named reference HTML has ("&ouml;", "&NotSubsetEqual;"), the legacy names also without
// their ";" ("&ouml", "&amp"), and numeric ones in decimal or hexadecimal, with or without
// ";" ("&#246", "&#xF6;"). A name repeated in upper case ("&OUML;") is read as its lower-case
// spelling when only that one exists.
namespace HtmlReferences {

struct Reference
{
    QString characters; // what it stands for: one or two characters
    qsizetype end = 0;  // where the text after it begins
};

// The reference that begins at `from` (an "&"), if one does.
std::optional<Reference> read(QStringView text, qsizetype from);
// The text with every reference it holds read.
QString decoded(QStringView text);

} // namespace HtmlReferences

} // namespace Pelk
