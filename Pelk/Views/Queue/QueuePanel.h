#pragma once

#include "Models/Queue/QueueViewModel.h"

#include <QDialog>
#include <QList>

class QLabel;
class QListView;
class QPushButton;
class QSlider;
class QSpinBox;
class QStackedWidget;

namespace Pelk {

class QueueJobsModel;

// The transfer queue as a sheet: a header with the counts and the clear and close buttons,
// filter chips, the job list (or the empty state), and a footer with the bandwidth cap and
// the number of parallel transfers. Built fresh for every showing, so the filter starts at
// "All" and the slider at the model's cap.
class QueuePanel : public QDialog
{
    Q_OBJECT
public:
    static constexpr int sliderSteps = 1000; // the slider's 0...1 in integer steps

    explicit QueuePanel(QueueViewModel &vm, QWidget *parent = nullptr);

    QueueViewModel::Filter filter() const;
    void setFilter(QueueViewModel::Filter filter);
    // The slider's position, 0...1, and what it sends when a drag ends.
    double bandwidthSliderValue() const;
    void setBandwidthSliderValue(double value);
    void commitBandwidth();
    void syncSliderFromModel();

    QString headerSubtitle() const;
    QString bandwidthLabel() const;
    bool isShowingEmptyState() const;
    QPushButton *clearButton() const { return m_clear; }
    QSpinBox *concurrencyStepper() const { return m_concurrency; }
    QListView *listView() const { return m_list; }
    QList<QPushButton *> chips() const { return m_chips; }

private:
    QWidget *makeHeader();
    QWidget *makeChips();
    QWidget *makeList();
    QWidget *makeFooter();
    void refresh();
    void styleChips();

    QueueViewModel &m_vm;
    QueueJobsModel *m_model;
    QLabel *m_subtitle = nullptr;
    QPushButton *m_clear = nullptr;
    QList<QPushButton *> m_chips;
    QStackedWidget *m_stack = nullptr;
    QListView *m_list = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_bandwidth = nullptr;
    QSpinBox *m_concurrency = nullptr;
};

} // namespace Pelk
