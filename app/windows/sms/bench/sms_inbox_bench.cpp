// Opens the inbox of a store holding 10,000 received parts and compares the
// time with LoadSMSBox alone on the same file, measured in the same run.
//
//   sms_inbox_bench [parts]
//
// Opening counts everything up to the first picture of the list: the box
// load, the list model, the name and time of the rows in sight and the
// painting. The two alternate several times; the median ratio is printed and
// must stay within 2.

#include "ConfigInfo.h"
#include "DMUnit.h"
#include "uSMSView.h"

#include <QApplication>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace tessaro;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 11;

class BenchHost : public TSMSWindowHost {
public:
    explicit BenchHost(TDM &store) : store_(store) {}
    TDM *Store() override { return &store_; }
    TUMTSOperations *UMTS() override { return nullptr; }
    TConfigInfo_Type &Config() override { return config_; }
    void SaveSMSUniqueID() override {}
    void ClearSMSHighlight() override {}
    void ShowBalloon(const QString &) override {}
    void OpenPhonebookWith(const QString &) override {}

private:
    TDM &store_;
    TConfigInfo_Type config_;
};

// Half single messages, half of 2 to 6 parts, full-length texts, from 40
// senders, a few of them in the phonebook.
int FillInbox(TDM &store, int wantedParts)
{
    for (int s = 0; s < 40; s += 4) {
        TPhonebookUserInfo entry;
        entry.name = "Contact " + std::to_string(s);
        entry.phoneNumber = "+4860" + std::to_string(1000000 + s);
        store.UserInfoInsert(entry);
    }
    const std::u16string text(153, u'x');
    int stored = 0;
    int reference = 1;
    for (int m = 0; stored < wantedParts; ++m) {
        const int total = m % 2 == 0 ? 1 : 2 + m % 5;
        const int ref = total == 1 ? 0 : reference++ % 65536;
        for (int n = 1; n <= total; ++n) {
            TSMSPart part{};
            part.teleserviceType = 4098;
            part.timeStamp = 900000000u + static_cast<std::uint32_t>(m) * 37u % 100000u;
            part.encoding = kSmsEncodingGsm7;
            SetCallback(part, "+4860" + std::to_string(1000000 + m % 40));
            SetData(part, EncodeGsmDefault(text));
            part.reference = static_cast<std::uint16_t>(ref);
            part.partTotal = static_cast<std::uint16_t>(total);
            part.partNumber = static_cast<std::uint16_t>(n);
            store.InsertInboxMessage(part, m % 7 == 0 ? 0 : 1);
            ++stored;
        }
    }
    return stored;
}

double Ms(const std::function<void()> &run)
{
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int wantedParts = argc > 1 ? std::atoi(argv[1]) : 10000;
    std::string dir = (std::filesystem::temp_directory_path() / "sms-bench-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    int result = 0;
    {
        TDM store(std::filesystem::path(dir) / kDatabaseFileName, dir);
        if (!store.IsConnected()) {
            std::fprintf(stderr, "cannot open the store: %s\n", store.StartupError().c_str());
            return 1;
        }
        const int parts = FillInbox(store, wantedParts);
        BenchHost host(store);
        TfrmSMSView view(host);
        view.resize(720, 560);
        view.show();
        QApplication::processEvents();

        int messages = 0;
        const auto loadAlone = [&] { messages = store.LoadSMSBox(SMS_BOX_RECV); };
        const auto openInbox = [&] {
            view.m_btnInboxClick();
            view.m_lstList->viewport()->grab();  // paints the rows in sight
        };
        loadAlone();
        openInbox();
        std::vector<double> loads, opens, ratios;
        for (int i = 0; i < kRuns; ++i) {
            const double load = Ms(loadAlone);
            const double open = Ms(openInbox);
            loads.push_back(load);
            opens.push_back(open);
            ratios.push_back(open / load);
        }
        const double ratio = Median(ratios);
        std::printf("stored parts:     %d\n", parts);
        std::printf("messages listed:  %d\n", view.m_lstList->model()->rowCount());
        std::printf("medians of %d alternating runs\n", kRuns);
        std::printf("  LoadSMSBox alone          %9.2f ms\n", Median(loads));
        std::printf("  inbox opened and painted  %9.2f ms\n", Median(opens));
        std::printf("  ratio                     %9.2f   (limit 2.00)\n", ratio);
        result = ratio <= 2.0 && messages > 0 ? 0 : 2;
    }
    std::filesystem::remove_all(dir);
    return result;
}
