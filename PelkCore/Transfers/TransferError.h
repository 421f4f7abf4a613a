#pragma once

#include "Platform/FileSystemError.h"
#include "Platform/PelkError.h"

#include <QString>
#include <QStringList>

namespace Pelk {

// The error recorded on a failed transfer job. An error of another type that ends a job is
// wrapped as underlying(message) with that error's sentence. The rows word a failure
// themselves, naming the item (QueueTexts::failureReason); message() is the fixed sentence of
// each case for wherever the error itself is shown.
class TransferError : public PelkError
{
public:
    enum class Kind { underlying, cancelled, sourceMissing, destinationExists, verificationFailed, unsupportedFileType, changedAfterCopy };

    static TransferError underlying(QString message) { return TransferError(Kind::underlying, std::move(message)); }
    static TransferError cancelled() { return TransferError(Kind::cancelled); }
    static TransferError sourceMissing() { return TransferError(Kind::sourceMissing); }
    static TransferError destinationExists() { return TransferError(Kind::destinationExists); }
    static TransferError verificationFailed() { return TransferError(Kind::verificationFailed); }
    static TransferError unsupportedFileType() { return TransferError(Kind::unsupportedFileType); }
    // A move whose source kept the items that changed after they were copied (paths below
    // the source, "" for the source itself, in FileNameCodec's form); the rest was moved.
    static TransferError changedAfterCopy(const QStringList &kept);
    // A move whose source kept these items, each for its reason (changed after it was copied,
    // its tags not kept by the copy, its removal failed): ended as changedAfterCopy, as the
    // rest was moved.
    static TransferError sourceKept(QList<KeptItem> kept)
    {
        TransferError error(Kind::changedAfterCopy);
        error.m_kept = std::move(kept);
        return error;
    }

    Kind kind() const { return m_kind; }
    // The wrapped error's sentence; empty for the other cases.
    const QString &underlyingMessage() const { return m_underlyingMessage; }
    // The paths of the items a move left in place (changedAfterCopy); empty for the other cases.
    QStringList keptItems() const;
    // Those items with their reasons.
    const QList<KeptItem> &kept() const { return m_kept; }

    // The plain textual form: the case name, or underlying(message: "...") for a wrapped error.
    QString description() const;
    // The wrapped sentence for underlying (a general one when it is empty), else the case's
    // own sentence; never a case name.
    QString message() const override;

    bool operator==(const TransferError &other) const
    {
        return m_kind == other.m_kind && m_underlyingMessage == other.m_underlyingMessage && m_kept == other.m_kept;
    }
    bool operator!=(const TransferError &other) const { return !(*this == other); }

private:
    explicit TransferError(Kind kind, QString message = {}) : m_kind(kind), m_underlyingMessage(std::move(message)) {}

    Kind m_kind;
    QString m_underlyingMessage;
    QList<KeptItem> m_kept;
};

} // namespace Pelk
