/*
 * Draws TTrafficGraph. There is a frame below a 14-pixel legend strip, and received and sent rate
 * lines taken from TRateHistory. The lines are aligned so the newest rate sits at the right edge.
 * The scale's top value is right-aligned in the strip. AddSample() feeds the history and repaints
 * only while the widget is visible; Restart() only resets the history.
 */
#include "TrafficGraph.h"

#include "QtText.h"
#include "TrafficDisplay.h"

#include <QPainter>
#include <QPainterPath>

namespace tessaro {

namespace {

const QColor kReceived(0x2f, 0x80, 0xd0);
const QColor kSent(0xe0, 0x80, 0x20);

}  // namespace

TTrafficGraph::TTrafficGraph(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("trafficGraph"));
    setAccessibleName(QExtraText("TN_GRAPH_NAME", "Traffic graph"));
    setMinimumHeight(70);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TTrafficGraph::Restart() { history_.Restart(); }

void TTrafficGraph::AddSample(std::uint32_t durationMs, std::uint64_t bytesReceived, std::uint64_t bytesSent)
{
    history_.Add(durationMs, bytesReceived, bytesSent);
    if (isVisible())
        update();
}

void TTrafficGraph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(1, 14, -1, -1);
    painter.setPen(QPen(palette().mid().color(), 1));
    painter.drawRect(area);

    const auto &rates = history_.Rates();
    // The floor of 1024 keeps small rates from filling the full height and keeps the divisor above
    // zero.
    const double peak = std::max(history_.Peak(), 1024.0);
    // Spacing comes from the capacity, not the current count, so a full history spans the width. A
    // capacity of 1 still divides by 1.
    const double step = area.width() / std::max<std::size_t>(history_.Capacity() - 1, 1);
    auto line = [&](auto value, const QColor &colour) {
        // With fewer than two rates no line is drawn.
        if (rates.size() < 2)
            return;
        QPainterPath path;
        // Example: 3 rates with a step of 10 start at right − 20, so the last point lands on the
        // right edge.
        const double x0 = area.right() - step * (rates.size() - 1);
        for (std::size_t i = 0; i < rates.size(); ++i) {
            const QPointF p(x0 + step * i, area.bottom() - area.height() * value(rates[i]) / peak);
            i == 0 ? path.moveTo(p) : path.lineTo(p);
        }
        painter.setPen(QPen(colour, 1.6));
        painter.drawPath(path);
    };
    line([](const TRateHistory::Rate &r) { return r.received; }, kReceived);
    line([](const TRateHistory::Rate &r) { return r.sent; }, kSent);

    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    painter.setFont(small);
    const QString received = QLangText(LangKey::IDI_MAIN_CTL_STATIC_RECEIVE_TXT);
    const QString sent = QLangText(LangKey::IDI_MAIN_CTL_STATIC_SENT_TXT);
    painter.setPen(kReceived);
    painter.drawText(QPointF(2, 11), received);
    painter.setPen(kSent);
    // The sent label follows the received label's measured width plus 8 pixels.
    painter.drawText(QPointF(8 + painter.fontMetrics().horizontalAdvance(received), 11), sent);
    painter.setPen(palette().text().color());
    // The scale label is FormatRate of eight times the peak, followed by "/s".
    const QString top = QStd(FormatRate(peak * 8));
    painter.drawText(QRectF(0, 0, width() - 2, 13), Qt::AlignRight | Qt::AlignVCenter, top + QStringLiteral("/s"));
}

}  // namespace tessaro
