#pragma once

#include <QDialog>
#include <QHash>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QTimer;
class QWidget;

namespace Pelk {

class PreviewOverlay;
class SheetState;

// Presents, once per window, what the shared sheet state asks for: each sheet while its field
// is set (clearing the field when the sheet closes), the "Coming soon" alert for a feature not
// available yet, a message toast shown as it is, and the preview layer. Sheets of subsystems
// that are not built yet are honest placeholders naming the sheet.
class SheetHost : public QObject
{
    Q_OBJECT
public:
    // window: the sheets' parent; previewHost: the area the preview layer covers.
    SheetHost(SheetState &sheets, QWidget *window, QWidget *previewHost);
    ~SheetHost() override;

    // The sheet shown now, if any, and its title.
    QDialog *currentSheet() const { return m_sheet; }
    QString currentSheetTitle() const;
    QMessageBox *comingSoonAlert() const { return m_alert; }
    QLabel *toast() const { return m_toast; }
    PreviewOverlay *previewOverlay() const { return m_preview; }

    // Builds the real sheet for a field instead of the placeholder (the window gives the sheets
    // it can build, with what they need). The sheet is shown window-modal and deleted on close;
    // closing it by any means clears the field.
    using SheetFactory = std::function<QDialog *(QWidget *window)>;
    void setSheetFactory(const QString &property, SheetFactory factory);

    // The texts of the "Coming soon" alert for a feature.
    static QString comingSoonTitle();
    static QString comingSoonMessage(const QString &feature);

Q_SIGNALS:
    // A sheet that can change a repository (commit, staging, stashes) closed: git statuses
    // should be read again.
    void repositorySheetClosed();

private Q_SLOTS:
    void presentNext();

private:
    void presentComingSoon();
    QDialog *makeSheet(const QString &property, const QString &title);
    void showToast();

    SheetState &m_sheets;
    QWidget *m_window;
    QPointer<QDialog> m_sheet;
    QString m_sheetProperty;
    QHash<QString, SheetFactory> m_factories;
    QPointer<QMessageBox> m_alert;
    QLabel *m_toast;
    QTimer *m_toastTimer;
    PreviewOverlay *m_preview;
};

} // namespace Pelk
