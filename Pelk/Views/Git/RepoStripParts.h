#pragma once

#include "Views/DesignSystem/PelkSymbol.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QWidget>

#include <optional>

namespace Pelk {

class LoopingPhase;

// The small widgets of the repository strip (RepoHeaderStrip). Every text they draw is plain.

// The branch button: the branch symbol, the branch name (or "(detached)") in semibold on one
// line, and a small chevron. Flat; Space presses it.
class RepoBranchButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit RepoBranchButton(QWidget *parent = nullptr);
    // none: a detached HEAD.
    void setBranch(const std::optional<QString> &branch);
    QString shownText() const { return text(); }
    QSize sizeHint() const override;
    // Narrower than its name when it must be: the name is then cut in the middle, where the
    // ends that tell branches apart ("feature/…-login") stay readable.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QFont nameFont() const;
    bool m_hovered = false;
};

// A small bordered button of the strip: a spinner while busy, else its symbol; the title; and
// an optional count badge on an accent capsule.
class RepoStripButton : public QPushButton
{
    Q_OBJECT
public:
    RepoStripButton(const QString &title, PelkSymbol::Name symbol, const QString &help, QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // The badge's text; empty for none.
    void setBadge(const QString &badge);
    const QString &badge() const { return m_badge; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont titleFont() const;
    QFont badgeFont() const;
    int badgeWidth() const;

    PelkSymbol::Name m_symbol;
    QString m_badge;
    bool m_busy = false;
    LoopingPhase *m_spin;
};

// Up to two groups: an up arrow and the ahead count in green, a down arrow and the behind count
// in orange, each only when above zero, in monospaced digits.
class AheadBehindBadge : public QWidget
{
    Q_OBJECT
public:
    explicit AheadBehindBadge(QWidget *parent = nullptr);
    void setCounts(int ahead, int behind);
    int ahead() const { return m_ahead; }
    int behind() const { return m_behind; }
    // "Ahead 2, behind 0": the tooltip and accessible label, both counts always.
    static QString description(int ahead, int behind);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_ahead = 0;
    int m_behind = 0;
};

} // namespace Pelk
