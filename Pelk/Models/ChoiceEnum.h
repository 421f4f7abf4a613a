#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace Pelk {

// Enumerations whose stable form is a text ("raw value"): preference choices, view styles,
// commands, places. Each is declared once from a table of (case, raw value, label) and gets its
// conversions here, so stored forms and labels never drift apart from the enumeration.
template<typename E>
struct ChoiceCase
{
    E value;
    const char16_t *raw;
    const char16_t *label;
};

// Specialised by PELK_DECLARE_CHOICE with a static array `cases`, in declaration order.
template<typename E>
struct ChoiceTraits;

template<typename E>
concept ChoiceEnum = requires { ChoiceTraits<E>::cases; };

template<ChoiceEnum E>
QString rawValue(E value)
{
    for (const auto &c : ChoiceTraits<E>::cases) {
        if (c.value == value)
            return QString::fromUtf16(c.raw);
    }
    return {};
}

// Exact, case-sensitive match; anything else gives nothing.
template<ChoiceEnum E>
std::optional<E> fromRawValue(QStringView raw)
{
    for (const auto &c : ChoiceTraits<E>::cases) {
        if (raw == QStringView(c.raw))
            return c.value;
    }
    return std::nullopt;
}

template<ChoiceEnum E>
QString choiceLabel(E value)
{
    for (const auto &c : ChoiceTraits<E>::cases) {
        if (c.value == value)
            return QString::fromUtf16(c.label);
    }
    return {};
}

template<ChoiceEnum E>
QList<E> allCases()
{
    QList<E> all;
    for (const auto &c : ChoiceTraits<E>::cases)
        all.push_back(c.value);
    return all;
}

} // namespace Pelk

#define PELK_CHOICE_ENUMERATOR(ident, raw, label) ident,
#define PELK_CHOICE_ENTRY(ident, raw, label) {Enum::ident, u"" raw, u"" label},

// Declares `enum class Name` from a table CASES(X) and its traits: ENUMERATOR turns a row into
// `identifier,` and ENTRY into `{Enum::identifier, u"raw", u"label"},`. Use at namespace Pelk
// scope. Tables with more columns than the three below pass their own two macros.
#define PELK_DECLARE_CHOICE_TABLE(Name, CASES, ENUMERATOR, ENTRY)                                  \
    enum class Name { CASES(ENUMERATOR) };                                                         \
    template<>                                                                                     \
    struct ChoiceTraits<Name>                                                                      \
    {                                                                                              \
        using Enum = Name;                                                                         \
        static constexpr ChoiceCase<Name> cases[] = {CASES(ENTRY)};                                \
    };

// The same for a table whose rows are X(identifier, "raw", "label").
#define PELK_DECLARE_CHOICE(Name, CASES) PELK_DECLARE_CHOICE_TABLE(Name, CASES, PELK_CHOICE_ENUMERATOR, PELK_CHOICE_ENTRY)
