/*
 * Offers the model's applications in a combo box and starts the picked one on the item. When the
 * list or the default changes, rebuild refills the box, while a choice in the box reaches select,
 * which stores it in m_selected. Both the Apply button and apply go by m_selected and not by the
 * row on display, so a default that is merely shown cannot be applied until it is picked. Results
 * are handed to the feedback callback.
 */
#include "GetInfoOpenWithSection.h"

#include "GetInfoModel.h"
#include "GetInfoSectionParts.h"

#include "Platform/DesktopTerms.h"
#include "Platform/FileNameCodec.h"
#include "Platform/ProcessRunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace Pelk {

GetInfoOpenWithSection::GetInfoOpenWithSection(QUrl url, GetInfoModel *model, FeedbackCallback onFeedback, QWidget *parent)
    : QWidget(parent)
    , m_url(std::move(url))
    , m_model(model)
    , m_onFeedback(std::move(onFeedback))
    , m_picker(new QComboBox(this))
    , m_none(GetInfoSectionParts::caption(QStringLiteral("No registered applications"), this))
    , m_changeAll(new QCheckBox(QStringLiteral("Change All…"), this))
    , m_apply(GetInfoSectionParts::smallButton(QStringLiteral("Apply"), this))
{
    setObjectName(QStringLiteral("getInfo.openWith"));
    QVBoxLayout *column = GetInfoSectionParts::column(this, QStringLiteral("Open With"), QStringLiteral("app"));
    m_picker->setObjectName(QStringLiteral("getInfo.openWith.picker"));
    m_picker->setAccessibleName(QStringLiteral("Open With"));
    column->addWidget(m_picker);
    column->addWidget(m_none);
    auto *row = new QHBoxLayout;
    row->addWidget(m_changeAll);
    row->addStretch(1);
    m_apply->setObjectName(QStringLiteral("getInfo.openWith.apply"));
    row->addWidget(m_apply);
    column->addLayout(row);
    // activated comes from a user's choice, also when the row chosen is the one already shown, and
    // not from setCurrentIndex. So rebuild makes no pick, yet choosing the displayed default does.
    connect(m_picker, &QComboBox::activated, this, &GetInfoOpenWithSection::select);
    connect(m_apply, &QPushButton::clicked, this, &GetInfoOpenWithSection::apply);
    connect(m_model, &GetInfoModel::changed, this, [this](GetInfoModel::Field field) {
        if (field == GetInfoModel::Field::openWithApps || field == GetInfoModel::Field::defaultApp)
            rebuild();
    });
    rebuild();
}

void GetInfoOpenWithSection::select(int index)
{
    const QList<DesktopApplication> &apps = m_model->openWithApps();
    // With three applications, 0 to 2 are taken; -1 or 3 leaves the earlier pick as it was.
    if (index >= 0 && index < apps.size())
        m_selected = apps.at(index);
    m_apply->setEnabled(m_selected.has_value());
}

void GetInfoOpenWithSection::rebuild()
{
    const QList<DesktopApplication> &apps = m_model->openWithApps();
    // Clearing and filling move the current index, which would otherwise be announced while the
    // menu is half filled.
    const QSignalBlocker quiet(m_picker);
    m_picker->clear();
    // Rows follow the order of the model's list, because select uses the row number as an index
    // into it.
    for (const DesktopApplication &app : apps)
        m_picker->addItem(app.name.isEmpty() ? app.id : app.name);
    // The menu shows the user's pick, else the default, without picking it.
    const std::optional<DesktopApplication> shown = m_selected ? m_selected : m_model->defaultApp();
    // indexOf gives -1, no current row, when the application to show is not in the list. With
    // nothing to show, the first row is displayed, or none if the list is empty.
    m_picker->setCurrentIndex(shown ? int(apps.indexOf(*shown)) : (apps.isEmpty() ? -1 : 0));
    m_picker->setVisible(!apps.isEmpty());
    m_none->setVisible(apps.isEmpty());
    m_apply->setEnabled(m_selected.has_value());
}

void GetInfoOpenWithSection::apply()
{
    if (!m_selected)
        return;
    const DesktopApplication app = *m_selected;
    const QStringList argv = DesktopApplications::commandFor(app, FileNameCodec::localPath(m_url));
    if (argv.isEmpty()) {
        const QStringList words = DesktopApplications::splitExec(app.exec);
        // Without a command nothing is started. The error names the first word of the entry's
        // command line, or the application's id when there are no words.
        m_onFeedback(FeedbackKind::error(ProcessError(ProcessError::Kind::ToolMissing, words.value(0, app.id)).message()));
        return;
    }
    // This branch does not return: the notice is given and the item is opened all the same.
    // Without a content type there is nothing to name, and the notice is left out.
    if (m_changeAll->isChecked() && m_model->contentTypeIdentifier()) {
        m_onFeedback(FeedbackKind::error(
            DesktopTerms::text(QStringLiteral("System default association requires user permission via System Settings (UTI: "))
            + *m_model->contentTypeIdentifier() + QLatin1Char(')')));
    }
    // The second argument is the folder that holds the item: /a/b.txt becomes /a.
    DesktopApplications::launch(argv, FileNameCodec::localPath(m_url.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash)));
    // The outcome arrives after the call, as the desktop's answer would, and so replaces the
    // badge of the change-all request.
    const FeedbackCallback report = m_onFeedback;
    const QString name = app.name.isEmpty() ? app.id : app.name;
    QTimer::singleShot(0, this, [report, name] { report(FeedbackKind::success(QStringLiteral("Opened with ") + name)); });
}

} // namespace Pelk
