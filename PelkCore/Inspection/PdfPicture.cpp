/*
 * Renders the picture onto one PDF page held in memory, and passes the finished bytes to the
 * atomic file write only after painting has ended without error. A failed layout, paint or write
 * reaches the caller as the same error.
 */
#include "PdfPicture.h"

#include "GetInfoActionError.h"

#include "Platform/FileOps.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace Pelk::PdfPicture {

void write(const QImage &picture, const QString &path)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope destroys the painter before the writer it draws on, and both before the
        // buffer is read.
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Pelk"));
        // One point a device unit, so the page rectangle is the page itself.
        writer.setResolution(72);
        const QPageLayout layout(QPageSize(pageSize, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                 QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        if (!writer.setPageLayout(layout))
            throw GetInfoActionError::pdfWriteFailed();
        QPainter painter;
        if (!painter.begin(&writer))
            throw GetInfoActionError::pdfWriteFailed();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // A null picture is no failure: the page is exported blank.
        if (!picture.isNull())
            painter.drawImage(QRectF(QPointF(0, 0), pageSize), picture);
        if (!painter.end())
            throw GetInfoActionError::pdfWriteFailed();
    }
    if (buffer.data().isEmpty())
        throw GetInfoActionError::pdfWriteFailed();
    try {
        FileOps::writeFileAtomically(path, buffer.data());
    } catch (const PelkError &) {
        // Callers need to handle one error only, so the file layer's own is replaced here.
        throw GetInfoActionError::pdfWriteFailed();
    }
}

} // namespace Pelk::PdfPicture
