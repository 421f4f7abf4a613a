#pragma once

#include "Models/Navigation/BreadcrumbPath.h"
#include "Models/Navigation/LocationScope.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QToolButton;

namespace Pelk {

class SegmentChip;

// One folder as a row of chips, one per level from the home folder or the root down to the
// folder. Wide, a long path shows its first chip, an ellipsis menu of the hidden levels and the
// last three; narrower than compactWidthThreshold it shows the ellipsis and the last
// compactTrailingCount chips. Chips that still do not fit go into the ellipsis menu too, so no
// level is ever dropped unseen. It changes nothing itself: a chip, an ellipsis entry or a chip
// menu's jump asks its host to go somewhere (navigateRequested), a click beside the chips asks
// to edit the path (beginEditingRequested). Recomputed from the URL and the width on every
// change. A path past the system's limits (typed or pasted, say) is one chip whose label is
// its last name cut short.
class PathBreadcrumbView : public QWidget
{
    Q_OBJECT
public:
    explicit PathBreadcrumbView(QWidget *parent = nullptr);

    void setURL(const QUrl &url, const LocationScope &scope);
    const QUrl &url() const { return m_url; }
    const LocationScope &scope() const { return m_scope; }

    // Present: chip menus offer "Open in New Tab".
    void setOpenInNewTab(std::function<void(const QUrl &)> action) { m_openInNewTab = std::move(action); }
    void setCompactWidthThreshold(int width);
    void setCompactTrailingCount(int count);

    bool isCompact() const { return m_compact; }
    QList<SegmentChip *> chips() const;
    QToolButton *ellipsisButton() const { return m_ellipsis; } // null when nothing is hidden

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void navigateRequested(const QUrl &url);
    void beginEditingRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void layOut(const QList<BreadcrumbSegment> &visible);
    int rowWidth() const;
    static constexpr int trailingGap = 4;
    void clearRow();
    QWidget *makeChevron();
    QToolButton *makeEllipsis(const QList<BreadcrumbSegment> &hidden);
    QCoro::Task<> showChipMenu(BreadcrumbSegment segment, QPoint globalPosition);
    static QString shortened(const QString &text);

    QUrl m_url;
    LocationScope m_scope;
    std::function<void(const QUrl &)> m_openInNewTab;
    int m_threshold = 360;
    int m_trailingCount = 3;
    bool m_compact = false;
    bool m_nameable = true; // the path is within the system's limits (PathNames::fitsSystemLimits)
    QList<BreadcrumbSegment> m_all;
    QList<BreadcrumbSegment> m_visible;
    QHBoxLayout *m_row;
    QList<SegmentChip *> m_chips;
    QPointer<QToolButton> m_ellipsis;
};

} // namespace Pelk
