#pragma once

// The live traffic graph: receive and send rates of the last minutes, painted
// from a TRateHistory. It repaints only while shown.

#include "TrafficRules.h"

#include <QWidget>

namespace tessaro {

class TTrafficGraph : public QWidget {
    Q_OBJECT
public:
    explicit TTrafficGraph(QWidget *parent = nullptr);

    void Restart();
    void AddSample(std::uint32_t durationMs, std::uint64_t bytesReceived, std::uint64_t bytesSent);
    const TRateHistory &History() const { return history_; }

    QSize sizeHint() const override { return {300, 90}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TRateHistory history_;
};

}  // namespace tessaro
