#pragma once

#include "Views/Queue/MiddleElidedLabel.h"

namespace Pelk {

// A path as one line, shortened in the middle to the width it is given: the start and the
// name stay in sight however deep the path runs. The whole path is its text, its tooltip and
// what it copies: Tab reaches it, and Ctrl+C or its menu's "Copy" puts the whole path on the
// clipboard, never the shortened one.
class WholePathLabel : public MiddleElidedLabel
{
    Q_OBJECT
public:
    explicit WholePathLabel(QWidget *parent = nullptr);

    void setPath(const QString &path);
    void copy() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
};

} // namespace Pelk
