#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>

namespace Pelk {

// "Export as PDF": one page of 1,224 × 1,584 points holding a picture of the item, stretched
// over the whole page.
namespace PdfPicture {

inline constexpr QSizeF pageSize{1224, 1584};
inline constexpr qreal pictureScale = 2.0;

// Writes the page to path: built whole, written to a temporary sibling and renamed over path
// (the user chose to replace it), so a failure leaves any earlier file as it was. Throws
// GetInfoActionError::pdfWriteFailed. Safe on any thread.
void write(const QImage &picture, const QString &path);

} // namespace PdfPicture

} // namespace Pelk
