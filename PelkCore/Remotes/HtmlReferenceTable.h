#pragma once

#include <array>
#include <string_view>

namespace Pelk::HtmlReferenceTable {

// One named character reference of HTML: its name (without "&" and ";"), the one or two
// characters it stands for (second 0 when one), and whether a page may write it without its
// ";" (the legacy names: "&ouml", "&amp", "&lt").
struct Entry
{
    std::string_view name;
    char32_t first;
    char32_t second;
    bool legacy;
};

// Every named reference HTML knows, sorted by the bytes of the name (HtmlReferenceTable.cpp,
// written by scripts/html-references).
extern const std::array<Entry, 2125> entries;

} // namespace Pelk::HtmlReferenceTable
