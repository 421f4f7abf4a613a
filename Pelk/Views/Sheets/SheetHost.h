#pragma once

#include "ToastLabel.h"

#include <QDialog>
#include <QHash>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QTimer;
class QWidget;

namespace Pelk {

class PreviewOverlay;
class SheetKeyCatcher;
class SheetState;

// Presents, once per window, what the shared sheet state asks for: each sheet while its field
// is set (clearing the field when the sheet closes), the "Coming soon" alert for a feature not
// available yet, a message toast shown as it is, and the preview layer.
class SheetHost : public QObject
{
    Q_OBJECT
public:
    // window: the sheets' parent; previewHost: the area the preview layer covers.
    SheetHost(SheetState &sheets, QWidget *window, QWidget *previewHost);
    ~SheetHost() override;

    // Builds the real sheet for a field's value (the window gives the sheets it can build, with
    // what they need); a field without one, or whose factory gives none, is cleared again.
    // The host gives the sheet its title, window modality and deletion on close; closing it by
    // any means clears the field.
    using SheetFactory = std::function<QDialog *(const QVariant &value, QWidget *parent)>;
    void setFactory(const QString &property, SheetFactory factory);

    // The window's sheet state, whose fields this host presents.
    SheetState &sheets() const { return m_sheets; }
    // The sheet shown now, if any, and its title.
    QDialog *currentSheet() const { return m_sheet; }
    QString currentSheetTitle() const;
    QMessageBox *comingSoonAlert() const { return m_alert; }
    QLabel *toast() const { return m_toast; }
    PreviewOverlay *previewOverlay() const { return m_preview; }

    // The texts of the "Coming soon" alert for a feature.
    static QString comingSoonTitle();
    static QString comingSoonMessage(const QString &feature);

Q_SIGNALS:
    // A sheet that can change a repository (commit, staging, stashes) closed: git statuses
    // should be read again.
    void repositorySheetClosed();
    // A sheet closed; opener is the window's control that had the keys when it came (none when
    // nothing of the window had them, or that control is gone since).
    void sheetClosed(QWidget *opener);

private Q_SLOTS:
    void noteRequest();
    void presentNext();

private:
    void presentComingSoon();
    void showToast();

    SheetState &m_sheets;
    QWidget *m_window;
    QPointer<QDialog> m_sheet;
    QString m_sheetProperty;
    QPointer<QWidget> m_opener;
    QHash<QString, SheetFactory> m_factories;
    QPointer<QMessageBox> m_alert;
    ToastLabel *m_toast;
    QTimer *m_toastTimer;
    PreviewOverlay *m_preview;
    SheetKeyCatcher *m_keys;
};

} // namespace Pelk
