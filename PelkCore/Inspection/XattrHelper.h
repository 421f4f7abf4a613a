#pragma once

#include "Platform/PelkError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

namespace Pelk {

// One extended attribute as Get Info lists it.
struct XattrEntry
{
    QString name;    // as the file system lists it ("user.xdg.origin.url")
    qint64 size = 0; // bytes of the value
    QString preview; // one-line rendering of the value

    friend bool operator==(const XattrEntry &, const XattrEntry &) = default;
};

// A failed attribute call: op is "getxattr" for reads, "setxattr" for writes.
class XattrError : public PelkError
{
public:
    XattrError(QString op, int code);
    const QString &op() const { return m_op; }
    int code() const { return m_code; }
    // op, " failed: ", the system's message for the error number.
    QString message() const override;

private:
    QString m_op;
    int m_code;
};

// Extended attributes of local items, links followed. Every call blocks on the file system:
// run it off the main thread. Values are a stranger's bytes: they are decoded only by the
// bounded property-list reader and shown as plain text.
namespace XattrHelper {

// The Finder comment: a binary property list holding one string.
inline const QByteArray commentName = QByteArrayLiteral("user.com.apple.metadata:kMDItemFinderComment");

// Every readable attribute, sorted by name (Unicode scalar order after canonical composition,
// case-sensitive); attributes that cannot be read are left out. Never fails.
QList<XattrEntry> list(const QString &path);
// Throws XattrError ("getxattr").
QByteArray rawValue(const QByteArray &name, const QString &path);
// The value as text: a property list holding a string when fromPlist (either form), else the
// UTF-8 text of the value; the empty text when it is neither. Throws XattrError ("getxattr").
QString readString(const QByteArray &name, const QString &path, bool fromPlist);
// Stores text as the comment: the whole text as a binary property list (an empty text too; the
// attribute is never removed), created or replaced. Throws XattrError ("setxattr").
void writeComment(const QString &text, const QString &path);

// The one-line preview of a value: for a name holding "metadata", the decoded property list
// (a string as it is, strings joined by ", ", anything else described); else UTF-8 text that
// is not empty; else "[binary] " and the first 64 bytes in hexadecimal, "…" after when longer.
QString previewString(const QString &name, const QByteArray &data);
// The text of any decoded property-list value (dictionaries as "{key = value; …}", lists as
// "(a, b)").
QString describe(const QVariant &value);

} // namespace XattrHelper

} // namespace Pelk
