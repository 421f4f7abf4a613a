#include "FileDrag.h"

#include <QDrag>
#include <QFont>
#include <QFontMetrics>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>

namespace Pelk::FileDrag {

QList<QUrl> resolvedURLs(const QUrl &grabbed, const QSet<QUrl> &selection)
{
    if (!selection.contains(grabbed) || selection.size() < 2)
        return {grabbed};
    QList<QUrl> others;
    for (const QUrl &url : selection) {
        if (url != grabbed)
            others.push_back(url);
    }
    std::sort(others.begin(), others.end(),
              [](const QUrl &a, const QUrl &b) { return a.path(QUrl::FullyDecoded) < b.path(QUrl::FullyDecoded); });
    others.prepend(grabbed);
    return others;
}

QPixmap preview(const QUrl &primary, int count, const QFont &font, qreal devicePixelRatio)
{
    QFont label = font;
    label.setPixelSize(13);
    label.setWeight(QFont::Medium);
    const QString text = count < 2 ? primary.fileName() : QString::number(count) + QStringLiteral(" items");
    const QFontMetrics metrics(label);
    const QSize size(std::min(metrics.horizontalAdvance(text), 320) + 16, metrics.height() + 8);
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(shape, QColor(40, 40, 40, 220));
    painter.setPen(Qt::white);
    painter.setFont(label);
    painter.drawText(QRect(QPoint(8, 4), size - QSize(16, 8)), Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(text, Qt::ElideMiddle, 320));
    return pixmap;
}

void exec(QWidget *source, const QList<QUrl> &urls)
{
    auto *drag = new QDrag(source);
    auto *mime = new QMimeData;
    mime->setUrls(urls);
    drag->setMimeData(mime);
    drag->setPixmap(preview(urls.constFirst(), int(urls.size()), source->font(), source->devicePixelRatioF()));
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
}

} // namespace Pelk::FileDrag
