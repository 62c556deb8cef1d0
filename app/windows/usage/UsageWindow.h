#pragma once

// The usage window: this cycle's use and what is left, a bar per day, the
// cycles before, the plan's settings, the cut-off's override, CSV export.

#include "UsageSummary.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QTableView;

namespace tessaro {

class TUsageTracker;

// A bar per day of the cycle so far.
class TDailyBars : public QWidget {
    Q_OBJECT
public:
    explicit TDailyBars(QWidget *parent = nullptr);
    void SetDays(std::vector<TDayUsage> days);
    QSize sizeHint() const override { return {360, 110}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<TDayUsage> days_;
};

class TfUsageWindow : public QDialog {
    Q_OBJECT
public:
    TfUsageWindow(TUsageTracker &tracker, QWidget *parent = nullptr);

    // Reads the figures again (after each sample while open).
    void Refresh();
    // Writes every recorded day to `path`; false with a message when it cannot.
    bool ExportCsv(const QString &path);

    QLabel *lblUsed, *lblLeft, *lblDaysLeft;
    QProgressBar *barUsed;
    TDailyBars *dailyBars;
    QTableView *tblCycles;
    QSpinBox *spnResetDay, *spnAllowance, *spnWarnPercent;
    QCheckBox *chkCutOff, *chkReconnect;
    QPushButton *btnSavePlan, *btnOverride, *btnExport, *btnClose;

private:
    void ApplyLook();
    void LoadPlan();
    void SavePlan();

    TUsageTracker &tracker_;
    QStandardItemModel *cycles_;
};

}  // namespace tessaro
