/*
 * Builds a form with a transfers and an archives section and ties each control to one preference
 * of the store. Most rows hand a getter, a setter and a change signal to a shared binding helper;
 * the transfer count is wired by hand here, and the compression slider has an extra link to the
 * archive format. The store is held by reference and read again on its signals, so it has to
 * outlive the pane's use of it.
 */
#include "FileOperationsSettingsView.h"

#include "SettingsBinding.h"
#include "SettingsControls.h"
#include "SettingsForm.h"
#include "SettingsNotes.h"

#include "Models/Preferences/PreferencesStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>

namespace Pelk {

namespace {
using PS = PreferencesStore;
namespace Bind = SettingsBinding;
namespace Controls = SettingsControls;
} // namespace

QString FileOperationsSettingsView::bandwidthText(double megabytesPerSecond)
{
    // Only an exact 0 means no limit. NaN compares unequal to 0, so it goes on to readout() like
    // the other values.
    if (megabytesPerSecond == 0)
        return QStringLiteral("Unlimited");
    return Controls::readout(megabytesPerSecond, QStringLiteral(" MB/s"));
}

FileOperationsSettingsView::FileOperationsSettingsView(PreferencesStore &prefs, QWidget *parent)
    : QWidget(parent), m_prefs(prefs)
{
    setObjectName(QStringLiteral("FileOperationsSettingsView"));
    SettingsForm *form = SettingsForm::filling(this);

    SettingsSection *transfers = form->addSection(
        QStringLiteral("Transfers"), QStringLiteral("arrow.up.arrow.down.circle"),
        QStringLiteral("Stored for later; the copy engine does not read these yet. Its bandwidth cap is set in the queue "
                       "panel, and a move across volumes is always checked by size before the original is removed."));
    QComboBox *policy = transfers->addPicker(QStringLiteral("Default Conflict Policy"), QStringLiteral("exclamationmark.triangle"));
    policy->setObjectName(QStringLiteral("conflictPolicy"));
    Bind::options(policy, m_prefs, &PS::conflictPolicy, &PS::setConflictPolicy, &PS::conflictPolicyChanged,
                  Bind::labelled<ConflictPolicyPref>());

    m_count = new QSpinBox;
    m_count->setObjectName(QStringLiteral("parallelTransferCount"));
    m_count->setRange(1, 8);
    // With tracking on, valueChanged would fire and store a value while the user is still typing;
    // now it waits for Enter, for the field to lose focus or for a step.
    m_count->setKeyboardTracking(false);
    transfers->addControlRow(QStringLiteral("Parallel transfer count"), QStringLiteral("arrow.triangle.branch"), m_count);
    const auto showCount = [this] {
        // Blocked so that showing a value does not write it back: with 20 stored the box shows 8,
        // and 20 stays in the store until the user picks another count.
        const QSignalBlocker blocker(m_count);
        // Clamped while still 64 bits wide and only then narrowed, since a large number could turn
        // into an unrelated int: 4294967299 would become 3, but is shown as 8.
        m_count->setValue(int(std::clamp<qint64>(m_prefs.parallelTransferCount(), 1, 8)));
    };
    showCount();
    connect(m_count, &QSpinBox::valueChanged, &m_prefs, [this](int count) { m_prefs.setParallelTransferCount(count); });
    connect(&m_prefs, &PS::parallelTransferCountChanged, m_count, showCount);

    const SliderRow bandwidth = Controls::addSliderRow(transfers, QStringLiteral("Bandwidth limit per connection"),
                                                       QStringLiteral("speedometer"), 96);
    m_bandwidth = bandwidth.slider;
    m_bandwidthReadout = bandwidth.readout;
    m_bandwidth->setObjectName(QStringLiteral("bandwidthLimit"));
    // The lower end, 0, is the value that bandwidthText() shows as unlimited, so it stands for no
    // cap and not for no transfer.
    Controls::bindSlider(bandwidth, m_prefs, &PS::bandwidthLimit, &PS::setBandwidthLimit, &PS::bandwidthLimitChanged, 0, 100,
                         1, &FileOperationsSettingsView::bandwidthText);

    QCheckBox *queue = transfers->addSwitch(QStringLiteral("Always queue copy operations"), QStringLiteral("list.bullet.indent"));
    queue->setObjectName(QStringLiteral("alwaysQueueCopy"));
    Bind::toggle(queue, m_prefs, &PS::alwaysQueueCopy, &PS::setAlwaysQueueCopy, &PS::alwaysQueueCopyChanged);
    QCheckBox *resume =
        transfers->addSwitch(QStringLiteral("Auto-resume interrupted transfers"), QStringLiteral("arrow.clockwise.circle"));
    resume->setObjectName(QStringLiteral("autoResumeTransfers"));
    Bind::toggle(resume, m_prefs, &PS::autoResumeTransfers, &PS::setAutoResumeTransfers, &PS::autoResumeTransfersChanged);
    QCheckBox *verify = transfers->addSwitch(
        QStringLiteral("Verify after copy"), QStringLiteral("checkmark.seal"),
        SettingsNotes::storedOnly() + QStringLiteral(" A copy is not read back and compared."));
    verify->setObjectName(QStringLiteral("verifyAfterCopy"));
    Bind::toggle(verify, m_prefs, &PS::verifyAfterCopy, &PS::setVerifyAfterCopy, &PS::verifyAfterCopyChanged);

    SettingsSection *archives = form->addSection(QStringLiteral("Archives"), QStringLiteral("doc.zipper"), archivesFooter());
    m_format = archives->addPicker(QStringLiteral("Default Archive Format"), QStringLiteral("archivebox"));
    m_format->setObjectName(QStringLiteral("defaultArchiveFormat"));
    Bind::options(m_format, m_prefs, &PS::defaultArchiveFormat, &PS::setDefaultArchiveFormat, &PS::defaultArchiveFormatChanged,
                  Bind::labelled<ArchiveFormatPref>());

    const SliderRow compression = Controls::addSliderRow(archives, QStringLiteral("Compression level (zip)"),
                                                         QStringLiteral("square.stack.3d.down.right"), 24);
    m_compression = compression.slider;
    m_compressionReadout = compression.readout;
    m_compression->setObjectName(QStringLiteral("zipCompressionLevel"));
    Controls::bindWholeSlider(compression, m_prefs, &PS::zipCompressionLevel, &PS::setZipCompressionLevel,
                              &PS::zipCompressionLevelChanged, 0, 9, 1, [](qint64 level) { return QString::number(level); });
    const auto enableCompression = [this] {
        // Only the slider's enabled state changes; the stored level is left alone, so going from
        // zip to another format and back finds the same level.
        m_compression->setEnabled(m_prefs.defaultArchiveFormat() == ArchiveFormatPref::zip);
    };
    enableCompression();
    // Listens to the store and not to the picker, so a format changed elsewhere counts too. The
    // direct call above sets the first state, for which no signal arrives.
    connect(&m_prefs, &PS::defaultArchiveFormatChanged, m_compression, enableCompression);

    QCheckBox *encrypt = archives->addSwitch(QStringLiteral("Encrypt new archives by default"), QStringLiteral("lock"));
    encrypt->setObjectName(QStringLiteral("encryptArchivesByDefault"));
    Bind::toggle(encrypt, m_prefs, &PS::encryptArchivesByDefault, &PS::setEncryptArchivesByDefault,
                 &PS::encryptArchivesByDefaultChanged);
    // Called last, when the rows have been added and named, because it is given the whole pane and
    // not a single control.
    SettingsNotes::markUnread(this);
}

QString FileOperationsSettingsView::archivesFooter()
{
    return QStringLiteral("Stored for later; the Compress sheet does not read these yet and starts at zip without a "
                          "password. Compression 0 = store only, 9 = maximum compression.");
}

} // namespace Pelk
