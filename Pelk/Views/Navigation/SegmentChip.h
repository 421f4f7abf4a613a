#pragma once

#include <QAbstractButton>
#include <QUrl>

namespace Pelk {

// One chip of the breadcrumb: a folder's label, with the house before a leading "Home". The
// chip of the folder shown is tinted; a hovered chip gets a faint background. A click asks to
// go to the chip's folder (the breadcrumb decides what that means).
class SegmentChip : public QAbstractButton
{
    Q_OBJECT
public:
    SegmentChip(const QString &label, const QUrl &url, bool isLeading, bool isActive, QWidget *parent = nullptr);

    const QUrl &url() const { return m_url; }
    bool isLeading() const { return m_leading; }
    bool isActive() const { return m_active; }
    bool showsHouse() const; // leading and labelled exactly "Home"

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QFont labelFont() const;

    QUrl m_url;
    bool m_leading;
    bool m_active;
    bool m_hovering = false;
};

} // namespace Pelk
