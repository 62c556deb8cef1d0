/*
 * Shows the usage dialog and the per-day bar chart it contains. Every figure comes through the
 * tracker. Refresh asks SummariseUsage for this cycle, using the ledger, the meter's plan and the
 * meter's used and pending counts, then fills the labels, the progress bar, the chart and the
 * earlier-cycles table. The tracker calls Refresh after each sample while the dialog is open.
 * LoadPlan copies the meter's plan into the form once at construction. SavePlan builds a plan from
 * the form and hands it to the tracker to apply and save. The allowance is edited in MiB and kept
 * in bytes.
 */
#include "UsageWindow.h"

#include "QtText.h"
#include "TrafficDisplay.h"
#include "UsageTracker.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace tessaro {

namespace {

// The allowance spin box works in units of 1024 * 1024 bytes, shown with an "MB" suffix.
constexpr std::uint64_t kMiB = 1024 * 1024;

QString Amount(std::uint64_t bytes) { return QStd(FormatTrafficAmount(bytes)); }
QString Day(TDay day) { return QStd(DayText(day)); }

// The object name lets the style sheet and tests find the widget; the accessible name is what
// screen readers announce.
void Name(QWidget *widget, const char *objectName, const QString &accessible)
{
    widget->setObjectName(QLatin1String(objectName));
    widget->setAccessibleName(accessible);
}

}  // namespace

TDailyBars::TDailyBars(QWidget *parent) : QWidget(parent)
{
    setMinimumHeight(90);
}

// The vector is taken by value and moved in; update() schedules a repaint instead of painting now.
void TDailyBars::SetDays(std::vector<TDayUsage> days)
{
    days_ = std::move(days);
    update();
}

void TDailyBars::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The bottom inset of 16 px leaves room under the baseline for the day numbers.
    const QRectF area = QRectF(rect()).adjusted(2, 4, -2, -16);
    painter.setPen(palette().mid().color());
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    if (days_.empty())
        return;
    // peak starts at 1, so a cycle whose days are all zero draws zero-height bars instead of
    // dividing by zero.
    std::uint64_t peak = 1;
    for (const TDayUsage &day : days_)
        peak = std::max(peak, day.Total());
    // At least seven slots are used, so a few days do not give wide bars. For example, 3 days
    // across 350 px give 50 px slots, each holding a 35 px bar offset 7.5 px.
    const double slot = area.width() / std::max<std::size_t>(days_.size(), 7);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    painter.setFont(small);
    for (std::size_t i = 0; i < days_.size(); ++i) {
        // Heights are scaled to the busiest day, which fills the whole height. A day at 50 MiB
        // against a peak of 200 MiB draws at a quarter height.
        const double h = area.height() * static_cast<double>(days_[i].Total()) / static_cast<double>(peak);
        const QRectF bar(area.left() + slot * i + slot * 0.15, area.bottom() - h, slot * 0.7, h);
        painter.fillRect(bar, QColor(0x2f, 0x80, 0xd0));
        // Up to 16 days every bar gets its day-of-month number. Beyond that only indexes 0, 5, 10
        // and so on are labelled, so the numbers do not overlap.
        if (days_.size() <= 16 || i % 5 == 0) {
            painter.setPen(palette().text().color());
            // The label box is 12 px wider than its slot and centred on it, so two-digit numbers
            // fit in narrow slots.
            painter.drawText(QRectF(area.left() + slot * i - 6, area.bottom() + 1, slot + 12, 14), Qt::AlignHCenter,
                             QString::number(static_cast<unsigned>(days_[i].day.day())));
        }
    }
}

TfUsageWindow::TfUsageWindow(TUsageTracker &tracker, QWidget *parent) : QDialog(parent), tracker_(tracker)
{
    setObjectName(QStringLiteral("TfUsageWindow"));
    setWindowTitle(QExtraText("TN_USAGE_TITLE", "Data usage"));

    lblUsed = new QLabel(this);
    lblLeft = new QLabel(this);
    lblDaysLeft = new QLabel(this);
    barUsed = new QProgressBar(this);
    dailyBars = new TDailyBars(this);
    tblCycles = new QTableView(this);
    // The model has two columns, cycle span and amount used; Refresh rebuilds its rows.
    cycles_ = new QStandardItemModel(0, 2, this);
    cycles_->setHorizontalHeaderLabels(
        {QExtraText("TN_USAGE_CYCLE", "Cycle"), QExtraText("TN_USAGE_USED_COLUMN", "Used")});
    tblCycles->setModel(cycles_);
    tblCycles->verticalHeader()->hide();
    tblCycles->horizontalHeader()->setStretchLastSection(true);
    tblCycles->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tblCycles->setWordWrap(false);
    tblCycles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblCycles->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblCycles->setMaximumHeight(130);
    Name(lblUsed, "lblUsed", QExtraText("TN_USAGE_USED_NAME", "Used this cycle"));
    Name(lblLeft, "lblLeft", QExtraText("TN_USAGE_LEFT_NAME", "Left this cycle"));
    Name(lblDaysLeft, "lblDaysLeft", QExtraText("TN_USAGE_DAYS_NAME", "Days left in this cycle"));
    Name(barUsed, "barUsed", QExtraText("TN_USAGE_PERCENT_NAME", "Part of the allowance used"));
    Name(dailyBars, "dailyBars", QExtraText("TN_USAGE_DAILY_NAME", "Data used per day"));
    Name(tblCycles, "tblCycles", QExtraText("TN_USAGE_CYCLES_NAME", "Earlier cycles"));

    spnResetDay = new QSpinBox(this);
    spnResetDay->setRange(1, 31);
    spnAllowance = new QSpinBox(this);
    // A value of 0 shows the special "no allowance" text in place of "0 MB". The upper bound still
    // fits an int.
    spnAllowance->setRange(0, 10'000'000);
    spnAllowance->setSuffix(QStringLiteral(" MB"));
    spnAllowance->setSpecialValueText(QExtraText("TN_USAGE_NO_ALLOWANCE", "no allowance"));
    spnWarnPercent = new QSpinBox(this);
    spnWarnPercent->setRange(0, 100);
    spnWarnPercent->setSuffix(QStringLiteral(" %"));
    chkCutOff = new QCheckBox(QExtraText("TN_USAGE_CUT_OFF_OPTION", "Disconnect when the allowance is used up"), this);
    chkReconnect = new QCheckBox(QExtraText("TN_USAGE_RECONNECT_OPTION", "Connect again after a dropped connection"), this);
    const QString resetCaption = QExtraText("TN_USAGE_RESET_DAY", "Cycle starts on day");
    const QString allowanceCaption = QExtraText("TN_USAGE_ALLOWANCE", "Allowance per cycle");
    const QString warnCaption = QExtraText("TN_USAGE_WARN_AT", "Warn at");
    Name(spnResetDay, "spnResetDay", resetCaption);
    Name(spnAllowance, "spnAllowance", allowanceCaption);
    Name(spnWarnPercent, "spnWarnPercent", warnCaption);
    Name(chkCutOff, "chkCutOff", chkCutOff->text());
    Name(chkReconnect, "chkReconnect", chkReconnect->text());

    btnSavePlan = new QPushButton(QExtraText("TN_USAGE_SAVE", "Save plan"), this);
    btnOverride = new QPushButton(QExtraText("TN_USAGE_OVERRIDE", "Stay connected until the cycle ends"), this);
    btnExport = new QPushButton(QExtraText("TN_USAGE_EXPORT", "Export CSV..."), this);
    btnClose = new QPushButton(QLangText(LangKey::IDI_STRING_OK), this);
    Name(btnSavePlan, "btnSavePlan", btnSavePlan->text());
    Name(btnOverride, "btnOverride", btnOverride->text());
    Name(btnExport, "btnExport", btnExport->text());
    Name(btnClose, "btnClose", btnClose->text());
    btnClose->setDefault(true);

    auto *figures = new QGridLayout;
    figures->addWidget(lblUsed, 0, 0);
    figures->addWidget(lblLeft, 0, 1);
    figures->addWidget(lblDaysLeft, 0, 2);
    figures->addWidget(barUsed, 1, 0, 1, 3);

    auto *cyclePanel = new QFrame(this);
    cyclePanel->setObjectName(QStringLiteral("panel"));
    auto *cycleLayout = new QVBoxLayout(cyclePanel);
    cycleLayout->setContentsMargins(12, 10, 12, 10);
    cycleLayout->addLayout(figures);
    cycleLayout->addWidget(dailyBars, 1);
    auto *planTitle = new QLabel(QExtraText("TN_USAGE_PLAN", "Data plan"), this);
    planTitle->setObjectName(QStringLiteral("sectionTitle"));
    auto *planBox = new QFrame(this);
    planBox->setObjectName(QStringLiteral("panel"));
    auto *form = new QFormLayout(planBox);
    form->setContentsMargins(12, 10, 12, 10);
    form->addRow(resetCaption, spnResetDay);
    form->addRow(allowanceCaption, spnAllowance);
    form->addRow(warnCaption, spnWarnPercent);
    form->addRow(chkCutOff);
    form->addRow(chkReconnect);
    auto *planButtons = new QHBoxLayout;
    planButtons->addWidget(btnOverride);
    planButtons->addStretch(1);
    planButtons->addWidget(btnSavePlan);
    form->addRow(planButtons);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(btnExport);
    bottom->addStretch(1);
    bottom->addWidget(btnClose);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);
    layout->addWidget(cyclePanel, 1);
    layout->addWidget(tblCycles);
    layout->addWidget(planTitle);
    layout->addWidget(planBox);
    layout->addLayout(bottom);
    setMinimumWidth(440);
    ApplyLook();

    // Tab order follows the plan form top to bottom, then the plan buttons, then Export and Close.
    setTabOrder(spnResetDay, spnAllowance);
    setTabOrder(spnAllowance, spnWarnPercent);
    setTabOrder(spnWarnPercent, chkCutOff);
    setTabOrder(chkCutOff, chkReconnect);
    setTabOrder(chkReconnect, btnOverride);
    setTabOrder(btnOverride, btnSavePlan);
    setTabOrder(btnSavePlan, btnExport);
    setTabOrder(btnExport, btnClose);

    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnSavePlan, &QPushButton::clicked, this, &TfUsageWindow::SavePlan);
    // The override is recorded for today. Refresh then disables the button, because the meter now
    // reports the day as overridden.
    connect(btnOverride, &QPushButton::clicked, this, [this] {
        tracker_.Meter()->OverrideCutOff(tracker_.today());
        Refresh();
    });
    connect(btnExport, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, btnExport->text(), QStringLiteral("usage.csv"),
                                                          QStringLiteral("CSV (*.csv)"));
        // A cancelled file dialog returns an empty path, and nothing is written.
        if (!path.isEmpty())
            ExportCsv(path);
    });
    // The form and the figures are filled before the dialog is first shown.
    LoadPlan();
    Refresh();
}

void TfUsageWindow::ApplyLook()
{
    // The main window's look: light background, white rounded panels.
    setStyleSheet(QStringLiteral(R"(
        TfUsageWindow { background: #F4F6F9; }
        QFrame#panel { background: white; border: 1px solid #E1E6EC; border-radius: 10px; }
        QLabel#sectionTitle { color: #8A949E; font-size: 11px; font-weight: 600; }
        QLabel#lblUsed, QLabel#lblLeft, QLabel#lblDaysLeft { color: #1F2933; font-weight: 600; }
        QTableView { border: 1px solid #D5DCE4; border-radius: 6px; background: white;
            selection-background-color: #DCEAF8; selection-color: #1F2933; }
        QHeaderView::section { background: white; color: #8A949E; border: none;
            border-bottom: 1px solid #E1E6EC; padding: 4px 6px; font-weight: 600; }
        QPushButton { border: 1px solid #D5DCE4; border-radius: 14px; padding: 5px 14px; background: white;
            color: #2B3440; min-height: 18px; }
        QPushButton:hover { background: #EEF2F6; }
        QPushButton:focus { border-color: #65A3DF; }
        QPushButton:disabled { color: #A0AAB4; }
        QPushButton#btnClose { background: #2E9E57; border-color: #2E9E57; color: white; font-weight: 600; }
        QProgressBar { border: 1px solid #D5DCE4; border-radius: 6px; background: #F4F6F9; text-align: center;
            max-height: 14px; }
        QProgressBar::chunk { background: #65A3DF; border-radius: 5px; }
    )"));
}

void TfUsageWindow::LoadPlan()
{
    const TPlanSettings &plan = tracker_.Meter()->Plan();
    spnResetDay->setValue(plan.resetDay);
    // Integer division truncates, so an allowance that is not a whole number of MiB is shown
    // rounded down. Saving the form then keeps only the rounded value.
    spnAllowance->setValue(static_cast<int>(plan.allowanceBytes / kMiB));
    spnWarnPercent->setValue(plan.warnPercent);
    chkCutOff->setChecked(plan.cutOff);
    chkReconnect->setChecked(plan.reconnect);
}

void TfUsageWindow::SavePlan()
{
    TPlanSettings plan;
    plan.resetDay = spnResetDay->value();
    // The value is widened to 64 bits before multiplying, so the largest spin value of 10,000,000
    // MiB does not overflow.
    plan.allowanceBytes = static_cast<std::uint64_t>(spnAllowance->value()) * kMiB;
    plan.warnPercent = spnWarnPercent->value();
    plan.cutOff = chkCutOff->isChecked();
    plan.reconnect = chkReconnect->isChecked();
    // On a failed save the meter already holds the new plan; only the Config.ini write is
    // reported.
    if (!tracker_.ApplyPlan(plan))
        QMessageBox::warning(this, windowTitle(),
                             QExtraText("TN_USAGE_SAVE_FAILED", "The data plan cannot be saved in Config.ini."));
    Refresh();
}

void TfUsageWindow::Refresh()
{
    TUsageMeter &meter = *tracker_.Meter();
    const TDay today = tracker_.today();
    const TUsageSummary s =
        SummariseUsage(*tracker_.Ledger(), meter.Plan(), today, meter.UsedInCycle(today), meter.Pending(today));
    lblUsed->setText(QExtraText("TN_USAGE_USED", "Used: %1").arg(Amount(s.cycle.used)));
    // With no allowance there is nothing left to show, so the label is blanked and the bar below
    // is hidden.
    lblLeft->setText(s.allowance ? QExtraText("TN_USAGE_LEFT", "Left: %1").arg(Amount(s.left)) : QString());
    lblDaysLeft->setText(QExtraText("TN_USAGE_DAYS_LEFT", "Days left: %1").arg(s.daysLeft));
    barUsed->setVisible(s.allowance != 0);
    // Usage can pass the allowance, for instance 130 %, so the bar is capped at full.
    barUsed->setValue(std::min(s.percent, 100));
    dailyBars->SetDays(s.days);
    // Old rows are dropped and the table is rebuilt from the summary's earlier cycles.
    cycles_->setRowCount(0);
    for (const TCycleTotal &cycle : s.earlier) {
        // A cycle is shown as ending the day before the next cycle starts; a next start on the
        // 15th shows the 14th as the last day.
        const TDay last{std::chrono::sys_days{cycle.next} - std::chrono::days{1}};
        cycles_->appendRow({new QStandardItem(Day(cycle.start) + QStringLiteral(" – ") + Day(last)),
                            new QStandardItem(Amount(cycle.used))});
    }
    const bool usedUp = meter.Verdict(today).usedUp;
    // Overriding is offered only when the allowance is used up, cut-off is on and today is not
    // already overridden.
    btnOverride->setEnabled(usedUp && meter.Plan().cutOff && !meter.Overridden(today));
}

bool TfUsageWindow::ExportCsv(const QString &path)
{
    QFile file(path);
    // The whole CSV is built in memory before the file is opened.
    const std::string csv = UsageCsv(*tracker_.Ledger());
    // Truncate replaces an existing file. A short write counts as a failure, like a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(csv.data(), static_cast<qint64>(csv.size())) != static_cast<qint64>(csv.size())) {
        QMessageBox::warning(this, windowTitle(),
                             QExtraText("TN_USAGE_EXPORT_FAILED", "The file cannot be written: %1").arg(path));
        return false;
    }
    return true;
}

}  // namespace tessaro
