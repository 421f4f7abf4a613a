/*
 * Shows the model's thumbnail fitted to the section, or a line of text when there is none.
 * Everything leads to refresh: construction, a change of thumbnail or loading state, a resize and
 * a callback from PaletteFollower. Each run leaves one of m_picture and m_status shown and the
 * other hidden. The second class holds fixed text and uses no model.
 */
#include "GetInfoPreviewSection.h"

#include "GetInfoModel.h"
#include "GetInfoSectionParts.h"

#include "Platform/DesktopTerms.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Pelk {

GetInfoPreviewSection::GetInfoPreviewSection(QUrl url, GetInfoModel *model, QWidget *parent)
    : QWidget(parent), m_url(std::move(url)), m_model(model), m_picture(new QLabel(this)), m_status(GetInfoSectionParts::caption(QString(), this))
{
    setObjectName(QStringLiteral("getInfo.preview"));
    QVBoxLayout *column = GetInfoSectionParts::column(this, QStringLiteral("Preview"), QStringLiteral("eye"));
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setAutoFillBackground(true);
    GetInfoSectionParts::setFaintFill(m_picture);
    // The picture is adapted to the colour behind it, so a new palette needs a picture made anew
    // from the thumbnail.
    PaletteFollower::follow(m_picture, QStringLiteral("picture"), [this](QWidget *, const QPalette &) { refresh(); });
    // The width follows the section, while the height is left to refresh, which fixes it to the
    // scaled picture.
    m_picture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_picture);
    column->addWidget(m_status);
    connect(m_model, &GetInfoModel::changed, this, [this](GetInfoModel::Field field) {
        if (field == GetInfoModel::Field::thumbnail || field == GetInfoModel::Field::isLoading)
            refresh();
    });
    refresh();
}

// isHidden reads the label's own flag, so the text is returned even before the window is on
// screen.
QString GetInfoPreviewSection::statusText() const
{
    return m_status->isHidden() ? QString() : m_status->text();
}

void GetInfoPreviewSection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refresh();
}

void GetInfoPreviewSection::refresh()
{
    const QImage &image = m_model->thumbnail();
    if (!image.isNull()) {
        // A label without width yet would give an empty target size, hence at least 1.
        const int width = std::max(1, m_picture->width());
        const qreal ratio = devicePixelRatioF();
        // The box is in device pixels. At width 300 and ratio 2 it is 600 by 480; a 1000 by 500
        // image becomes 600 by 300 and the label 150 high. Smaller images are enlarged to fit as
        // well.
        QImage scaled = image.scaled(QSize(width, maximumHeight) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        // On the faint fill the picture sits on, in the theme of the moment.
        m_picture->setPixmap(GetInfoSectionParts::legiblePicture(QPixmap::fromImage(scaled), m_picture->palette()));
        m_picture->setFixedHeight(int(scaled.height() / ratio));
        m_picture->show();
        m_status->hide();
        return;
    }
    m_picture->hide();
    // Reached only without an image, so a picture already there stays up during a new load.
    m_status->setText(m_model->isLoading() ? QStringLiteral("Generating…") : QStringLiteral("No preview available"));
    m_status->show();
}

GetInfoSharingStubSection::GetInfoSharingStubSection(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("getInfo.sharing"));
    QVBoxLayout *column = GetInfoSectionParts::column(this, DesktopTerms::text(QStringLiteral("Sharing & Permissions / iCloud")),
                                                      QStringLiteral("icloud"), 6);
    QLabel *text = GetInfoSectionParts::caption(
        DesktopTerms::text(QStringLiteral("Detailed sharing and iCloud status are not yet exposed. Use the Share menu for AirDrop and copy-link.")),
        this);
    text->setWordWrap(true);
    column->addWidget(text);
}

} // namespace Pelk
