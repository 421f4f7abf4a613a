#pragma once

#include <QUrl>
#include <QWidget>

class QLabel;

namespace Pelk {

class GetInfoModel;

// The picture the model's load made (the thumbnail, else the icon), at most 240 tall and
// centred on a tinted band as wide as the section; "Generating…" while loading.
class GetInfoPreviewSection : public QWidget
{
    Q_OBJECT
public:
    GetInfoPreviewSection(QUrl url, GetInfoModel *model, QWidget *parent = nullptr);

    QLabel *picture() const { return m_picture; }
    QString statusText() const;

    static constexpr int maximumHeight = 240;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    QUrl m_url;
    GetInfoModel *m_model;
    QLabel *m_picture;
    QLabel *m_status;
};

// The fixed placeholder of sharing details.
class GetInfoSharingStubSection : public QWidget
{
    Q_OBJECT
public:
    explicit GetInfoSharingStubSection(QWidget *parent = nullptr);
};

} // namespace Pelk
