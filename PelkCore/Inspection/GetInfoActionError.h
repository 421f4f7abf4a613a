#pragma once

#include "Platform/PelkError.h"

namespace Pelk {

// The failure Get Info's actions name themselves: the PDF could not be written.
class GetInfoActionError : public PelkError
{
public:
    enum class Kind { pdfWriteFailed };
    static GetInfoActionError pdfWriteFailed() { return GetInfoActionError(Kind::pdfWriteFailed); }
    Kind kind() const { return m_kind; }

private:
    explicit GetInfoActionError(Kind kind) : PelkError(QStringLiteral("Could not write PDF.")), m_kind(kind) {}
    Kind m_kind;
};

} // namespace Pelk
