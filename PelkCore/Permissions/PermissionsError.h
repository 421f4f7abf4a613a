#pragma once

#include "Platform/PelkError.h"

#include <QUrl>

namespace Pelk {

// A permission change or read that failed, with the item and the errno of the moment.
// listFailed: a folder of a recursive change could not be read, so its contents (and the
// folder itself) were left as they were; a recursive change never reports success then.
class PermissionsError : public PelkError
{
public:
    enum class Kind { StatFailed, ChmodFailed, ListFailed };

    PermissionsError(Kind kind, QUrl url, int code) : m_kind(kind), m_url(std::move(url)), m_code(code) {}

    static PermissionsError statFailed(const QUrl &url, int code) { return {Kind::StatFailed, url, code}; }
    static PermissionsError chmodFailed(const QUrl &url, int code) { return {Kind::ChmodFailed, url, code}; }
    static PermissionsError listFailed(const QUrl &url, int code) { return {Kind::ListFailed, url, code}; }

    Kind kind() const { return m_kind; }
    const QUrl &url() const { return m_url; }
    int code() const { return m_code; }

    // The platform's sentence for the failed call on this item.
    QString message() const override;

    friend bool operator==(const PermissionsError &a, const PermissionsError &b)
    {
        return a.m_kind == b.m_kind && a.m_url == b.m_url && a.m_code == b.m_code;
    }

private:
    Kind m_kind;
    QUrl m_url;
    int m_code;
};

} // namespace Pelk
