#include "Collation.h"

#include "AsciiSortKeys.h"

#include <QLocale>

#include <cstring>
#include <memory>
#include <mutex>

#include <unicode/ucol.h>

namespace Pelk {

namespace {

struct Prototypes
{
    QByteArray locale;
    UCollator *caseInsensitive = nullptr;
    UCollator *natural = nullptr;
    // Keys of plain ASCII names, made without ICU (the same bytes as its own).
    std::unique_ptr<const AsciiSortKeys> caseInsensitiveAscii;
    std::unique_ptr<const AsciiSortKeys> naturalAscii;
};

UCollator *makeCollator(const QByteArray &locale, bool numeric)
{
    UErrorCode status = U_ZERO_ERROR;
    UCollator *collator = ucol_open(locale.constData(), &status);
    if (U_FAILURE(status) || !collator) {
        status = U_ZERO_ERROR;
        collator = ucol_open("", &status);
    }
    // Secondary strength: case is ignored, accents still count. Normalisation makes the
    // composed and decomposed spellings of one name (NFC and NFD) equal.
    ucol_setAttribute(collator, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    if (numeric)
        ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    return collator;
}

const Prototypes &prototypes()
{
    static const Prototypes protos = [] {
        Prototypes p;
        const QString name = QLocale().name();
        p.locale = (name == QLatin1String("C") || name.isEmpty()) ? QByteArray() : name.toLatin1();
        p.caseInsensitive = makeCollator(p.locale, false);
        p.natural = makeCollator(p.locale, true);
        p.caseInsensitiveAscii = std::make_unique<const AsciiSortKeys>(p.caseInsensitive);
        p.naturalAscii = std::make_unique<const AsciiSortKeys>(p.natural);
        return p;
    }();
    return protos;
}

// One clone of each prototype per thread: ICU collators must not be used by two threads at once.
struct ThreadCollators
{
    UCollator *caseInsensitive = nullptr;
    UCollator *natural = nullptr;

    ThreadCollators()
    {
        const Prototypes &p = prototypes();
        UErrorCode status = U_ZERO_ERROR;
        caseInsensitive = ucol_clone(p.caseInsensitive, &status);
        status = U_ZERO_ERROR;
        natural = ucol_clone(p.natural, &status);
    }
    ~ThreadCollators()
    {
        ucol_close(caseInsensitive);
        ucol_close(natural);
    }
};

UCollator *collatorFor(Collation::Order order)
{
    thread_local ThreadCollators collators;
    return order == Collation::Order::Natural ? collators.natural : collators.caseInsensitive;
}

const UChar *uchars(QStringView s)
{
    return reinterpret_cast<const UChar *>(s.utf16());
}

} // namespace

int Collation::compare(QStringView a, QStringView b, Order order)
{
    const UCollationResult r = ucol_strcoll(collatorFor(order), uchars(a), int32_t(a.size()), uchars(b), int32_t(b.size()));
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

int Collation::compareTotal(QStringView a, QStringView b, Order order)
{
    const int c = compare(a, b, order);
    if (c != 0)
        return c;
    return a.compare(b, Qt::CaseSensitive);
}

size_t Collation::appendSortKey(QStringView s, Order order, std::string &buffer)
{
    const size_t offset = buffer.size();
    const Prototypes &p = prototypes();
    if ((order == Order::Natural ? *p.naturalAscii : *p.caseInsensitiveAscii).append(s, buffer))
        return offset;
    UCollator *collator = collatorFor(order);
    // Most names fit a first guess of twice their length plus some room; the rare longer key
    // is asked again with the exact size ICU reports.
    int32_t room = int32_t(s.size()) * 3 + 16;
    buffer.resize(offset + size_t(room));
    int32_t needed = ucol_getSortKey(collator, uchars(s), int32_t(s.size()),
                                     reinterpret_cast<uint8_t *>(buffer.data() + offset), room);
    if (needed > room) {
        buffer.resize(offset + size_t(needed));
        needed = ucol_getSortKey(collator, uchars(s), int32_t(s.size()),
                                 reinterpret_cast<uint8_t *>(buffer.data() + offset), needed);
    }
    if (needed <= 0) { // only for an invalid collator: an empty key
        buffer.resize(offset + 1);
        buffer[offset] = '\0';
        return offset;
    }
    buffer.resize(offset + size_t(needed)); // ICU's length counts the terminating NUL
    return offset;
}

QByteArray Collation::sortKey(QStringView s, Order order)
{
    std::string buffer;
    appendSortKey(s, order, buffer);
    return QByteArray(buffer.data(), qsizetype(buffer.size() - 1));
}

int Collation::compareKeys(const char *a, const char *b)
{
    return std::strcmp(a, b);
}

} // namespace Pelk
