#pragma once

#include "Inspection/Checksum.h"
#include "Inspection/FileComparison.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace Pelk {

// The Get Info actions: compare the item with a chosen file, check its SHA-256 against the
// clipboard, export a one-page PDF picture of it, share it. The file work runs on the I/O
// pool (a large file or a FIFO never stalls the window); failures are thrown as typed errors
// whose message() the section shows.
namespace GetInfoActions {

using CompareResult = Pelk::CompareResult;
using ChecksumVerification = Pelk::ChecksumVerification;

// A window-modal open panel titled "Compare NAME with…" for one file; done gets the chosen file,
// or nothing when the user cancels.
void compareWith(const QUrl &url, QWidget *parent, std::function<void(std::optional<QUrl>)> done);
// The inspected file on the left, the other on the right.
QCoro::Task<CompareResult> diff(QUrl left, QUrl right);
QCoro::Task<QString> sha256(QUrl url);
// Reads the clipboard's text now, hashes only when it offers a digest.
QCoro::Task<ChecksumVerification> verifyChecksumAgainstClipboard(QUrl url);

// A window-modal save panel titled "Export as PDF" for PDF files, its name preset to the item's
// name without extension and ".pdf"; done gets the chosen file, or nothing when cancelled.
void choosePDFDestination(const QUrl &url, QWidget *parent, std::function<void(std::optional<QUrl>)> done);
// Writes the page for the item to destination: the item's thumbnail at 1,224 × 1,584 points,
// scale 2, else its icon, stretched over the page. Throws GetInfoActionError::pdfWriteFailed.
QCoro::Task<> exportAsPDF(QUrl url, QUrl destination);

} // namespace GetInfoActions

} // namespace Pelk
