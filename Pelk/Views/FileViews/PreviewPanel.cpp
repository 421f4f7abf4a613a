/*
 * Builds a panel with a title row, an icon and a fixed note, and fills in the title and icon when
 * a URL is set. The constructor makes the widgets once; setURL only changes their contents, so it
 * can be called again for each new file.
 */
#include "PreviewPanel.h"

#include "IconCache.h"
#include "Views/DesignSystem/PelkColor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace Pelk {

PreviewPanel::PreviewPanel(std::function<void()> onClose, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 14);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    m_title = new QLabel(this);
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_title->setTextFormat(Qt::PlainText);
    header->addWidget(m_title, 1);
    // Tested before the move below empties it; without an action m_close stays null, which
    // closeButton then returns.
    if (onClose) {
        m_close = new QPushButton(tr("Close Quick Look"), this);
        connect(m_close, &QPushButton::clicked, this, std::move(onClose));
        header->addWidget(m_close);
    }
    // The stretches of 1 above and 2 below the icon and note share the spare height, so they sit a
    // third of the way down.
    column->addLayout(header);
    column->addStretch(1);
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_icon);
    m_note = new QLabel(tr("The preview of this file is not available yet."), this);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setWordWrap(true);
    QPalette notePalette = m_note->palette();
    notePalette.setColor(QPalette::WindowText, PelkColor::secondary(palette()));
    m_note->setPalette(notePalette);
    column->addWidget(m_note);
    column->addStretch(2);
}

void PreviewPanel::setURL(const QUrl &url)
{
    // An empty URL set on a new panel also ends here.
    if (url == m_url)
        return;
    m_url = url;
    const QString name = url.fileName();
    m_title->setText(name);
    setAccessibleName(name);
    // The icon from the name alone: nothing here reads the file, local or remote.
    const QIcon icon = IconCache::shared().icon(url, false);
    m_icon->setPixmap(icon.pixmap(QSize(64, 64), devicePixelRatioF()));
}

void PreviewPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}

} // namespace Pelk
