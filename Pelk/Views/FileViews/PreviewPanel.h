#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace Pelk {

// The in-window preview of one file, headed by its name. With a close action the header has a
// "Close Quick Look" button; without one it has none (the column browser's preview column).
// Escape is left to the host's keys. The previews themselves come with the preview service;
// until then the panel shows the file's icon and says that its preview is not available yet.
class PreviewPanel : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewPanel(std::function<void()> onClose = {}, QWidget *parent = nullptr);

    void setURL(const QUrl &url);
    const QUrl &url() const { return m_url; }
    QPushButton *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QUrl m_url;
    QLabel *m_title;
    QLabel *m_icon;
    QLabel *m_note;
    QPushButton *m_close = nullptr;
};

} // namespace Pelk
