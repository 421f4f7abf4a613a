#include "SheetHost.h"

#include "PreviewOverlay.h"
#include "SheetKeyCatcher.h"
#include "Models/AppState/SheetState.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QMetaProperty>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace Pelk {

namespace {

struct SheetSpec
{
    const char *property;
    const char *title;
    bool changesRepository = false;
};

// Every sheet the window can be asked for, by the field that asks for it.
constexpr SheetSpec sheetSpecs[] = {
    {"bulkRenameURLs", "Bulk Rename"},
    {"archiveURLs", "Compress"},
    {"permissionsURL", "Permissions"},
    {"searchScopeURL", "Search"},
    {"duplicatesRoot", "Find Duplicates"},
    {"sizesRoot", "Folder Sizes"},
    {"commitRepo", "Commit", true},
    {"getInfoURL", "Get Info"},
    {"historyURL", "History"},
    {"diffRepo", "Diff", true},
    {"blameURL", "Blame"},
    {"stagingRepo", "Staging", true},
    {"stashRepo", "Stashes", true},
    {"branchPickerRepo", "Branches", true},
    {"isClipboardHistoryPresented", "Clipboard History"},
    {"isSaveWorkspacePresented", "Save Workspace"},
    {"isLoadWorkspacePresented", "Workspaces"},
    {"isSnippetsPresented", "Snippets"},
    {"isTrashHistoryPresented", "Trash History"},
    {"isAddConnectionPresented", "Add Connection"},
    {"isSyncPresented", "Folder Sync"},
    {"isQueuePanelPresented", "Transfers"},
    {"isSymlinkPresented", "New Symbolic Link"},
    {"isNewFromTemplatePresented", "New from Template"},
    {"isNewFilePresented", "New File"},
    {"isNewFolderWithSelectionPresented", "New Folder with Selection"},
    {"isGoToFolderPresented", "Go to Folder"},
};

constexpr int toastMilliseconds = 4000;

bool isPresent(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QUrl)
        return !value.toUrl().isEmpty();
    if (value.canConvert<QList<QUrl>>())
        return !value.value<QList<QUrl>>().isEmpty();
    return !value.toString().isEmpty();
}

// The empty value of the field's own type.
QVariant absentValue(const QMetaProperty &property)
{
    return QVariant(property.metaType());
}

const SheetSpec *specFor(const QString &property)
{
    for (const SheetSpec &spec : sheetSpecs) {
        if (property == QLatin1String(spec.property))
            return &spec;
    }
    return nullptr;
}

} // namespace

SheetHost::SheetHost(SheetState &sheets, QWidget *window, QWidget *previewHost)
    : QObject(window)
    , m_sheets(sheets)
    , m_window(window)
    , m_toast(new ToastLabel(window))
    , m_toastTimer(new QTimer(this))
    , m_preview(new PreviewOverlay(sheets, previewHost))
    , m_keys(new SheetKeyCatcher(window))
{
    const QMetaObject *meta = sheets.metaObject();
    const int present = metaObject()->indexOfMethod("presentNext()");
    const int asked = metaObject()->indexOfMethod("noteRequest()");
    for (const SheetSpec &spec : sheetSpecs) {
        const QMetaProperty property = meta->property(meta->indexOfProperty(spec.property));
        QObject::connect(&sheets, property.notifySignal(), this, metaObject()->method(asked));
        QObject::connect(&sheets, property.notifySignal(), this, metaObject()->method(present), Qt::QueuedConnection);
    }
    connect(&sheets, &SheetState::comingSoonFeatureChanged, this, &SheetHost::presentComingSoon, Qt::QueuedConnection);
    connect(&sheets, &SheetState::toastMessageChanged, this, &SheetHost::showToast);

    m_toast->hide();
    m_toast->setMargin(10);
    m_toast->setStyleSheet(QStringLiteral("QLabel { background: rgba(40,40,40,225); color: white; border-radius: 8px; }"));
    m_toast->setAccessibleName(tr("Message"));
    m_toastTimer->setSingleShot(true);
    connect(m_toastTimer, &QTimer::timeout, this, [this] { m_sheets.setToastMessage(QString()); });
    presentNext();
    presentComingSoon();
    showToast();
}

SheetHost::~SheetHost() = default;

QString SheetHost::currentSheetTitle() const
{
    return m_sheet ? m_sheet->windowTitle() : QString();
}

QString SheetHost::comingSoonTitle()
{
    return QStringLiteral("Coming soon");
}

QString SheetHost::comingSoonMessage(const QString &feature)
{
    return feature + QStringLiteral(" isn't wired up yet, but it's on the roadmap.");
}

void SheetHost::setFactory(const QString &property, SheetFactory factory)
{
    m_factories.insert(property, std::move(factory));
}

// A field asked for a sheet (it comes up next turn): the keys typed meanwhile are its. A
// request taken back before the sheet came gives them back to the window.
void SheetHost::noteRequest()
{
    if (m_sheet)
        return;
    const QMetaObject *meta = m_sheets.metaObject();
    const bool asked = std::any_of(std::begin(sheetSpecs), std::end(sheetSpecs), [&](const SheetSpec &spec) {
        return isPresent(meta->property(meta->indexOfProperty(spec.property)).read(&m_sheets));
    });
    if (asked && !m_keys->isCatching())
        m_keys->begin();
    else if (!asked && m_keys->isCatching())
        m_keys->cancel();
}

// One sheet at a time: the first field that asks for one, in the table's order.
void SheetHost::presentNext()
{
    if (m_sheet)
        return;
    const QMetaObject *meta = m_sheets.metaObject();
    for (const SheetSpec &spec : sheetSpecs) {
        const QMetaProperty property = meta->property(meta->indexOfProperty(spec.property));
        if (!isPresent(property.read(&m_sheets)))
            continue;
        const auto factory = m_factories.constFind(QString::fromLatin1(spec.property));
        QDialog *sheet = factory != m_factories.constEnd() ? (*factory)(property.read(&m_sheets), m_window) : nullptr;
        if (!sheet) {
            // Nothing here builds that sheet: the request is dropped rather than left standing,
            // which would hold the window's keys for a sheet that never comes.
            qWarning("No sheet is built for %s", spec.property);
            property.write(&m_sheets, absentValue(property));
            continue;
        }
        sheet->setWindowTitle(QString::fromLatin1(spec.title));
        sheet->setWindowModality(Qt::WindowModal);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        m_sheet = sheet;
        m_sheetProperty = QString::fromLatin1(spec.property);
        QWidget *focused = QApplication::focusWidget();
        m_opener = focused && focused->window() == m_window ? focused : m_window->focusWidget();
        // Closing the sheet by any means clears its field. Once: a sheet closed by a key and
        // then by its cleared field finishes twice, and the second would hand the keys to the
        // list rather than back to the opener.
        connect(sheet, &QDialog::finished, this, [this, property] {
            const SheetSpec *closed = specFor(m_sheetProperty);
            property.write(&m_sheets, absentValue(property));
            m_sheetProperty.clear();
            if (closed && closed->changesRepository)
                Q_EMIT repositorySheetClosed();
            // The window takes the keyboard back (a window manager does this too; without
            // one the keys would reach no window at all).
            if (m_window->isVisible())
                m_window->activateWindow();
            Q_EMIT sheetClosed(std::exchange(m_opener, nullptr).data());
            QTimer::singleShot(0, this, &SheetHost::presentNext);
        }, Qt::SingleShotConnection);
        sheet->open();
        m_keys->sheetShown(sheet);
        return;
    }
    m_keys->cancel(); // nothing asks for a sheet any more
}


void SheetHost::presentComingSoon()
{
    const QString feature = m_sheets.comingSoonFeature();
    if (feature.isEmpty() || m_alert)
        return;
    auto *alert = new QMessageBox(QMessageBox::NoIcon, comingSoonTitle(), comingSoonMessage(feature), QMessageBox::Ok, m_window);
    alert->setTextFormat(Qt::PlainText);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    connect(alert, &QMessageBox::finished, this, [this] { m_sheets.setComingSoonFeature(QString()); });
    m_alert = alert;
    alert->open();
}

// A message is shown as it was written, for a few seconds, and then emptied again.
void SheetHost::showToast()
{
    const QString message = m_sheets.toastMessage();
    if (message.isEmpty()) {
        m_toast->hide();
        m_toastTimer->stop();
        return;
    }
    // As wide as its text needs, up to the window's width less a border on each side; its
    // height is what the lines take.
    m_toast->setMessage(message, std::max(120, m_window->width() - 80));
    m_toast->move((m_window->width() - m_toast->width()) / 2, std::max(0, m_window->height() - m_toast->height() - 32));
    m_toast->raise();
    m_toast->show();
    m_toastTimer->start(toastMilliseconds);
}

} // namespace Pelk
