// Installs the usage window over the session's usage accounting.

#include "ModemSession.h"
#include "UsageTracker.h"
#include "UsageWindow.h"
#include "WindowDirectory.h"

#include <QPointer>

#include <memory>

namespace tessaro {

void InstallUsageWindow(TWindowContext &context)
{
    TUsageTracker *tracker = context.session.Usage();
    if (!tracker)
        return;  // no Usage.db: no usage window
    auto open = std::make_shared<QPointer<TfUsageWindow>>();
    QWidget *parent = context.parent;
    context.windows.Register(TWindowKind::Usage, [tracker, parent, open](const QString &) {
        if (*open) {
            (*open)->raise();
            (*open)->activateWindow();
            return;
        }
        auto *usage = new TfUsageWindow(*tracker, parent);
        usage->setAttribute(Qt::WA_DeleteOnClose);
        *open = usage;
        // Each counted sample and the end of a call show at once.
        QObject::connect(tracker, &TUsageTracker::figuresChanged, usage, &TfUsageWindow::Refresh);
        usage->show();
    });
}

}  // namespace tessaro
