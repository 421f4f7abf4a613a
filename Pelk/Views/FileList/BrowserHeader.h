#pragma once

#include <QWidget>

namespace Pelk {

// The bar above a browser column or the lower browser: a small symbol in the secondary colour
// and a caption, semibold, on one line shortened in the middle, on the bar material.
class BrowserHeader : public QWidget
{
    Q_OBJECT
public:
    enum class Symbol { folder, columns };

    BrowserHeader(Symbol symbol, QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return m_text; }

    // A folder's name as headers show it: its last path component, or its whole path when
    // that is empty (the root).
    static QString folderTitle(const QUrl &url);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont captionFont() const;

    Symbol m_symbol;
    QString m_text;
};

} // namespace Pelk
