#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <string>

namespace Pelk {

// The two name orders of the application, both in the user's locale:
// - CaseInsensitive: the listing order; letter case is ignored, accents are not.
// - Natural: the display order of names with numbers ("file2" before "file10"), also
//   ignoring case.
// Both come from one ICU collator per thread (collators are not shared between threads), so
// compare() and the sort keys agree exactly and may be used from any worker. The locale is
// the application's default QLocale, read once on first use ("C" means the root order).
class Collation
{
public:
    enum class Order { CaseInsensitive, Natural };

    // <0, 0 or >0. Two different names can compare equal here ("Notes" and "notes"); callers
    // that need it keep a stable sort for those.
    static int compare(QStringView a, QStringView b, Order order = Order::CaseInsensitive);

    // The same order made total: names that collate equal are ordered by their UTF-16 code
    // units, so only identical strings give 0.
    static int compareTotal(QStringView a, QStringView b, Order order = Order::CaseInsensitive);

    // A key whose byte order (memcmp, or strcmp: it holds no NUL before its end) equals
    // compare()'s order. QByteArray's own comparison orders these keys correctly.
    static QByteArray sortKey(QStringView s, Order order = Order::CaseInsensitive);

    // Appends the key of s, with its terminating NUL, to buffer: many keys packed in one
    // block cost far less than one allocation each. Returns the key's offset in buffer.
    static size_t appendSortKey(QStringView s, Order order, std::string &buffer);

    // strcmp of two keys made by appendSortKey/sortKey.
    static int compareKeys(const char *a, const char *b);
};

} // namespace Pelk
