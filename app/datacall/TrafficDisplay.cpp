#include "TrafficDisplay.h"

#include <cstdio>

namespace tessaro {

namespace {

constexpr std::uint32_t kWrapSuspectAbove = 3758096384u;  // 3.5 GiB
constexpr std::uint64_t kCounterRange = 4294967296ull;
constexpr double kUnbelievableRate = 100000000.0;  // bits per second

template <typename... Args>
std::string Format(const char* format, Args... args)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

}  // namespace

std::string FormatDuration(std::uint32_t milliseconds)
{
    return Format("%.2u:%.2u:%.2u", milliseconds / 3600000u, (milliseconds % 3600000u) / 60000u,
                  (milliseconds % 60000u) / 1000u);
}

std::string FormatTrafficAmount(std::uint64_t bytes)
{
    if (bytes >= 1048576u)
        return Format("%.1f MB", static_cast<double>(bytes) / 1048576.0);
    if (bytes < 1024u)
        return Format("%d B", static_cast<int>(bytes));
    return Format("%.1f Kb", static_cast<double>(bytes) / 1024.0);
}

std::string FormatRate(double bitsPerSecond)
{
    return Format("%.1f Kb", bitsPerSecond / 1024.0);
}

void TTrafficTotals::Reset()
{
    sent_ = {};
    received_ = {};
}

void TTrafficTotals::Direction::Count(std::uint64_t counter)
{
    if (counter < lastTotal && lastTotal > kWrapSuspectAbove && lastTotal < kCounterRange)
        ++wraps;
    lastTotal = counter;
}

std::uint64_t TTrafficTotals::Direction::Total(std::uint64_t counter) const
{
    return counter + static_cast<std::uint64_t>(wraps) * kCounterRange;
}

TTrafficTotals::Totals TTrafficTotals::Update(const ConnectionStatistics& sample)
{
    if (sample.durationMs != 0) {
        sent_.Count(sample.bytesSent);
        received_.Count(sample.bytesReceived);
    } else {
        Reset();
    }
    return {sent_.Total(sample.bytesSent), received_.Total(sample.bytesReceived)};
}

TRateSampler::DirectionUpdate TRateSampler::Direction::Sample(std::uint64_t counter, double seconds,
                                                              bool resetMaxima)
{
    DirectionUpdate update;
    const std::optional<std::uint64_t> bytes = CounterAdvance(previousCounter, counter);
    if (!bytes)
        return update;  // a counter that started again gives no rate
    const double rate = seconds == 0.0 ? 0.0 : static_cast<double>(*bytes) * 8.0 / seconds;
    if (rate >= kUnbelievableRate)
        return update;
    update.current = FormatRate(rate);
    update.currentRate = rate;
    if (rate > maximum || resetMaxima) {
        maximum = rate;
        update.maximum = FormatRate(rate);
    }
    update.maximumRate = maximum;
    return update;
}

TRateSampler::Update TRateSampler::Sample(const ConnectionStatistics& sample, bool resetMaxima)
{
    Update update;
    if (resetMaxima) {
        // A new call: its duration and counters start again from zero, so
        // the previous call's last sample says nothing about this one. The
        // maxima of the earlier call must not outlive it, and the first rate
        // of this call is shown as its maximum, even when this sample is too
        // early to give one.
        ResetMaxima();
        previousSampleTime_ = 0;
        sent_.previousCounter = 0;
        received_.previousCounter = 0;
        maximaPending_ = true;
    }
    const std::int64_t elapsed = static_cast<std::int64_t>(sample.durationMs) - previousSampleTime_;
    if (elapsed > 0) {
        const double seconds = elapsed / 1000.0;
        update.sent = sent_.Sample(sample.bytesSent, seconds, maximaPending_);
        update.received = received_.Sample(sample.bytesReceived, seconds, maximaPending_);
        maximaPending_ = false;
    }
    previousSampleTime_ = sample.durationMs;
    sent_.previousCounter = sample.bytesSent;
    received_.previousCounter = sample.bytesReceived;
    return update;
}

void TRateSampler::ResetMaxima()
{
    sent_.maximum = 0.0;
    received_.maximum = 0.0;
}

}  // namespace tessaro
