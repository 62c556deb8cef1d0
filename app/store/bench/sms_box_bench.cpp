// Loads a received box of 10,000 stored parts and compares the time with one
// plain "SELECT *" over the same table, read in the same run.
//
//   store_sms_box_bench [parts]
//
// The two alternate several times; prints the median of each time and the
// median ratio of the pairs.

#include "DMUnit.h"
#include "uSMSMsgUtil.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace tessaro;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 15;

TSMSPart Part(int sender, const std::string& text, int reference, int total, int number, std::uint32_t stamp)
{
    TSMSPart part{};
    part.teleserviceType = 4098;
    part.timeStamp = stamp;
    part.encoding = kSmsEncodingGsm7;
    SetCallback(part, "+4860" + std::to_string(1000000 + sender));
    SetData(part, EncodeGsmDefault(Utf8ToWide(text)));
    part.reference = static_cast<std::uint16_t>(reference);
    part.partTotal = static_cast<std::uint16_t>(total);
    part.partNumber = static_cast<std::uint16_t>(number);
    return part;
}

// Half of the messages single, the rest of 2 to 6 parts, full-length texts,
// from 40 senders; every message is complete and some parts arrive twice.
// Stops after the message that reaches the wanted number of parts.
int FillInbox(TDM& store, int wantedParts)
{
    const std::string text(153, 'x');
    int stored = 0;
    int reference = 1;
    for (int m = 0; stored < wantedParts; ++m) {
        const int sender = m % 40;
        const std::uint32_t stamp = 900000000u + static_cast<std::uint32_t>(m) * 37u % 100000u;
        const int total = m % 2 == 0 ? 1 : 2 + m % 5;
        const int ref = total == 1 ? 0 : reference++ % 65536;
        for (int n = 1; n <= total; ++n) {
            store.InsertInboxMessage(Part(sender, text, ref, total, n, stamp), m % 7 == 0 ? 0 : 1);
            ++stored;
            if (m % 50 == 1 && n == 1) {
                store.InsertInboxMessage(Part(sender, text, ref, total, n, stamp), 1);
                ++stored;
            }
        }
    }
    return stored;
}

struct Timing {
    double wallMs;
    double cpuMs;  // of this thread: steadier than wall time on a busy machine
};

double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

Timing Measure(const std::function<void()>& run)
{
    const auto wallStart = Clock::now();
    const double cpuStart = ThreadCpuMs();
    run();
    return {std::chrono::duration<double, std::milli>(Clock::now() - wallStart).count(),
            ThreadCpuMs() - cpuStart};
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Every column of every row fetched, as a caller of a plain select would.
std::size_t SelectAll(SQLite::Database& db)
{
    SQLite::Statement query(db, "SELECT * FROM SMS_Recv_Table");
    std::size_t bytes = 0;
    while (query.executeStep()) {
        for (int c = 0; c < query.getColumnCount(); ++c) {
            const SQLite::Column column = query.getColumn(c);
            if (column.isText()) {
                bytes += column.getString().size();
            } else {
                bytes += static_cast<std::size_t>(column.getInt64() & 1);
            }
        }
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    const int wantedParts = argc > 1 ? std::atoi(argv[1]) : 10000;
    std::string dir = (std::filesystem::temp_directory_path() / "store-bench-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path databasePath = std::filesystem::path(dir) / kDatabaseFileName;
    int result = 0;
    {
        TDM store(databasePath, dir);
        if (!store.IsConnected()) {
            std::fprintf(stderr, "cannot open %s: %s\n", databasePath.c_str(), store.StartupError().c_str());
            return 1;
        }
        const auto fillStart = Clock::now();
        const int parts = FillInbox(store, wantedParts);
        const double fillMs = std::chrono::duration<double, std::milli>(Clock::now() - fillStart).count();

        SQLite::Database plain(databasePath.string(), SQLite::OPEN_READONLY);
        std::size_t sink = 0;
        int messages = 0;
        const auto selectAll = [&] { sink += SelectAll(plain); };
        const auto load = [&] { messages = store.LoadSMSBox(SMS_BOX_RECV); };
        selectAll();  // warm the page cache
        load();
        // The two alternate, so that a busy machine slows both alike.
        std::vector<double> selectWall, loadWall, wallRatios, selectCpu, loadCpu, cpuRatios;
        for (int i = 0; i < kRuns; ++i) {
            const Timing select = Measure(selectAll);
            const Timing loaded = Measure(load);
            selectWall.push_back(select.wallMs);
            loadWall.push_back(loaded.wallMs);
            wallRatios.push_back(loaded.wallMs / select.wallMs);
            selectCpu.push_back(select.cpuMs);
            loadCpu.push_back(loaded.cpuMs);
            cpuRatios.push_back(loaded.cpuMs / select.cpuMs);
        }
        const double ratio = Median(wallRatios);

        std::printf("stored parts:    %d (%.0f ms to insert, %.2f ms a part)\n", parts, fillMs,
                    fillMs / parts);
        std::printf("messages loaded: %d\n", messages);
        std::printf("medians of %d alternating runs   wall time   thread CPU time\n", kRuns);
        std::printf("  SELECT *                     %9.2f ms   %9.2f ms\n", Median(selectWall),
                    Median(selectCpu));
        std::printf("  LoadSMSBox                   %9.2f ms   %9.2f ms\n", Median(loadWall),
                    Median(loadCpu));
        std::printf("  ratio LoadSMSBox / SELECT *  %9.2f      %9.2f      (limit 3.00)\n", ratio,
                    Median(cpuRatios));
        std::printf("(text bytes read by SELECT *: %zu)\n", sink / (kRuns + 1));
        result = ratio <= 3.0 ? 0 : 2;
    }
    if (std::getenv("STORE_BENCH_KEEP") == nullptr) {
        std::filesystem::remove_all(dir);
    } else {
        std::printf("kept %s\n", databasePath.c_str());
    }
    return result;
}
