#pragma once

#include "InspectorSection.h"

#include <QImage>

class QToolButton;

namespace Pelk {

class ClampedLabel;

// The first block of the inspector column: a 64-pixel picture of the item (the folder symbol
// for a folder, else its thumbnail, else its desktop icon) beside its name (two lines at most)
// and its full path (three lines at most, both shortened in the middle), with a button that
// copies the path as plain text.
class InspectorHeaderView : public InspectorSection
{
    Q_OBJECT
public:
    static constexpr int pictureSide = 64;
    static constexpr int copiedMs = 1500;

    explicit InspectorHeaderView(QWidget *parent = nullptr);

    bool isDirectory() const { return m_isDirectory; }
    const QImage &thumbnail() const { return m_thumbnail; }
    bool isCopied() const { return m_copied; }
    ClampedLabel *nameLabel() const { return m_name; }
    ClampedLabel *pathLabel() const { return m_path; }
    QToolButton *copyButton() const { return m_copy; }

    void copyPath();

protected:
    QCoro::Task<> load(Load load) override;

private:
    class Picture;

    void setCopied(bool copied);
    void showItem();

    bool m_isDirectory = false;
    QImage m_thumbnail;
    bool m_copied = false;
    Picture *m_picture;
    ClampedLabel *m_name;
    ClampedLabel *m_path;
    QToolButton *m_copy;
};

} // namespace Pelk
