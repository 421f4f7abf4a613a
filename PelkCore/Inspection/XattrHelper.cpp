/*
 * Lists, reads and writes extended attributes through the Linux calls, and turns their raw bytes
 * into text for display. Listing fetches each value through rawValue and renders it with
 * previewString, which tries a property list, then UTF-8, then hexadecimal. Sizes are asked for
 * before the data, so the code allows for an attribute that changes between the two calls.
 */
#include "XattrHelper.h"

#include "Platform/FileNameCodec.h"
#include "Tags/TagPlist.h"

#include <QDateTime>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/xattr.h>

namespace Pelk {

XattrError::XattrError(QString op, int code) : m_op(std::move(op)), m_code(code) {}

QString XattrError::message() const
{
    return m_op + QStringLiteral(" failed: ") + QString::fromLocal8Bit(std::strerror(m_code));
}

namespace XattrHelper {

namespace {
constexpr int previewBytes = 64;

// UTF-8 bytes compare in code point order, which the UTF-16 units of a QString do not: there, a
// surrogate pair sorts before U+E000. Composing first makes both spellings of an accented letter
// sort alike.
QByteArray sortKey(const QString &name)
{
    return name.normalized(QString::NormalizationForm_C).toUtf8();
}
} // namespace

QList<XattrEntry> list(const QString &path)
{
    const QByteArray file = FileNameCodec::encode(path);
    // A null buffer of size 0 only asks for the length. An error and an item without attributes
    // both end as an empty list.
    const ssize_t size = ::listxattr(file.constData(), nullptr, 0);
    if (size < 1)
        return {};
    QByteArray names(size, '\0');
    const ssize_t got = ::listxattr(file.constData(), names.data(), size_t(size));
    if (got < 1)
        return {};
    // The list may have shrunk since the first call; what is left of the buffer would be NULs
    // only.
    names.truncate(got);
    QList<XattrEntry> entries;
    qsizetype at = 0;
    // The names lie end to end, each closed by a NUL: in "user.a\0user.b\0" the first ends at 6
    // and the next starts at 7.
    while (at < names.size()) {
        const qsizetype end = names.indexOf('\0', at);
        if (end < 0)
            break; // bytes after the last NUL
        const QByteArray name = names.mid(at, end - at);
        at = end + 1;
        if (name.isEmpty() || !QByteArrayView(name).isValidUtf8())
            continue;
        // One attribute that is unreadable, or was removed since the listing, costs only its own
        // entry.
        try {
            const QByteArray value = rawValue(name, path);
            const QString text = QString::fromUtf8(name);
            entries.push_back({text, qint64(value.size()), previewString(text, value)});
        } catch (const XattrError &) {
        }
    }
    // Names whose keys are equal keep the order in which the file system listed them.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const XattrEntry &a, const XattrEntry &b) { return sortKey(a.name) < sortKey(b.name); });
    return entries;
}

QByteArray rawValue(const QByteArray &name, const QString &path)
{
    const QByteArray file = FileNameCodec::encode(path);
    for (;;) {
        const ssize_t size = ::getxattr(file.constData(), name.constData(), nullptr, 0);
        if (size < 0)
            throw XattrError(QStringLiteral("getxattr"), errno);
        // An empty value must return here, since a second call with size 0 would ask for the
        // length again instead of reading.
        if (size == 0)
            return {};
        QByteArray value(size, Qt::Uninitialized);
        const ssize_t got = ::getxattr(file.constData(), name.constData(), value.data(), size_t(size));
        if (got >= 0) {
            // A value that shrank between the calls fills only part of the uninitialized buffer;
            // the rest must not get out.
            value.truncate(got);
            return value;
        }
        if (errno != ERANGE) // ERANGE: it grew between the calls; ask again
            throw XattrError(QStringLiteral("getxattr"), errno);
    }
}

QString readString(const QByteArray &name, const QString &path, bool fromPlist)
{
    const QByteArray value = rawValue(name, path);
    if (value.isEmpty())
        return {};
    // A value that is no property list, or one that holds something other than a string, is tried
    // as plain UTF-8 below.
    if (fromPlist) {
        const auto decoded = TagPlist::decode(value);
        if (decoded && decoded->typeId() == QMetaType::QString)
            return decoded->toString();
    }
    return QByteArrayView(value).isValidUtf8() ? QString::fromUtf8(value) : QString();
}

void writeComment(const QString &text, const QString &path)
{
    const QByteArray value = TagPlist::encodeString(text);
    if (::setxattr(FileNameCodec::encode(path).constData(), commentName.constData(), value.constData(),
                   size_t(value.size()), 0) != 0)
        throw XattrError(QStringLiteral("setxattr"), errno);
}

QString describe(const QVariant &value)
{
    // Calls itself for the items of lists and maps, so a map with the key a and the list 1, true
    // reads "{a = (1, true)}". A type without a case of its own reads "null".
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QVariantList: {
        QStringList items;
        for (const QVariant &item : value.toList())
            items << describe(item);
        return QLatin1Char('(') + items.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    case QMetaType::QVariantMap: {
        QStringList items;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            items << it.key() + QStringLiteral(" = ") + describe(it.value());
        return QLatin1Char('{') + items.join(QStringLiteral("; ")) + QLatin1Char('}');
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QByteArray:
        return QLatin1Char('<') + QString::fromLatin1(value.toByteArray().toHex()) + QLatin1Char('>');
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODate);
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        return QString::number(value.toDouble());
    default:
        return QStringLiteral("null");
    }
}

QString previewString(const QString &name, const QByteArray &data)
{
    if (name.contains(QLatin1String("metadata"))) {
        if (const auto decoded = TagPlist::decode(data)) {
            if (decoded->typeId() == QMetaType::QVariantList) {
                const QVariantList items = decoded->toList();
                // An empty list passes this test too and previews as the empty text, not as "()".
                const bool allStrings = std::all_of(items.cbegin(), items.cend(),
                                                    [](const QVariant &v) { return v.typeId() == QMetaType::QString; });
                if (allStrings)
                    return decoded->toStringList().join(QStringLiteral(", "));
            }
            return describe(*decoded);
        }
    }
    // An empty value goes on to the last form and shows the "[binary] " mark with no digits after
    // it.
    if (!data.isEmpty() && QByteArrayView(data).isValidUtf8())
        return QString::fromUtf8(data);
    QString preview = QStringLiteral("[binary] ") + QString::fromLatin1(data.left(previewBytes).toHex(' '));
    if (data.size() > previewBytes)
        preview += QChar(0x2026);
    return preview;
}

} // namespace XattrHelper

} // namespace Pelk
