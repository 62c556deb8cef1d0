#include "SmsBoxBuilder.h"

#include "DMUnit.h"
#include "DebugOutput.h"

#include <algorithm>
#include <array>
#include <deque>
#include <numeric>
#include <optional>
#include <tuple>
#include <utility>

namespace tessaro {

namespace {

bool SameGroup(const StoredSmsRow& a, const StoredSmsRow& b)
{
    return a.reference == b.reference && a.callback == b.callback;
}

void CopyChars(char (&field)[kSmsNumberSize], std::string_view text)
{
    std::copy_n(text.begin(), std::min(text.size(), sizeof field), field);
}

// Fills the part record of a row. Its data field receives the decoded septets
// (GSM) or the UTF-8 text (UCS-2); the length bytes are the stored ones.
void FillPart(const StoredSmsRow& row, std::span<const std::uint8_t> decodedData, TSMSPart& part)
{
    part = TSMSPart{};
    part.teleserviceType = row.teleserviceType;
    part.timeStamp = row.timeStamp;
    part.encoding = static_cast<std::uint8_t>(row.encoding);
    part.voiceMailCount = static_cast<std::uint8_t>(row.voiceMailCount);
    part.addressLength = static_cast<std::uint8_t>(row.addressLength);
    part.callbackLength = static_cast<std::uint8_t>(row.callbackLength);
    part.dataLength = static_cast<std::uint16_t>(row.dataLength);
    CopyChars(part.address, row.address);
    CopyChars(part.callback, row.callback);
    std::copy_n(decodedData.begin(), std::min(decodedData.size(), sizeof part.data), part.data);
    part.reference = static_cast<std::uint16_t>(row.reference);
    part.partTotal = static_cast<std::uint16_t>(row.partTotal);
    part.partNumber = static_cast<std::uint16_t>(row.partNumber);
}

constexpr std::array<std::int8_t, 256> HexDigitValues()
{
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (int d = 0; d < 10; ++d) {
        values['0' + d] = static_cast<std::int8_t>(d);
    }
    for (int d = 0; d < 6; ++d) {
        values['A' + d] = values['a' + d] = static_cast<std::int8_t>(10 + d);
    }
    return values;
}

// Reading the data column back is the inner loop of a box load, so it has a
// table-driven decoder of its own, with the rules of HexToBytes: digit pairs,
// a final odd digit ignored, anything else than hexadecimal a failure.
bool DecodeHexPairs(std::string_view hex, std::vector<std::uint8_t>& bytes)
{
    static constexpr std::array<std::int8_t, 256> kValues = HexDigitValues();
    bytes.resize(hex.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = kValues[static_cast<unsigned char>(hex[2 * i])];
        const int low = kValues[static_cast<unsigned char>(hex[2 * i + 1])];
        if (high < 0 || low < 0) {
            return false;
        }
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

// Fills the part record of a row and returns its text as UTF-8. A data text
// that is not hexadecimal gives an empty part; the rest of the box still loads.
std::string DecodeRow(const StoredSmsRow& row, TSMSPart& part)
{
    if (row.encoding == kSmsEncodingGsm7) {
        thread_local std::vector<std::uint8_t> septets;
        if (DecodeHexPairs(row.data, septets)) {
            FillPart(row, septets, part);
            return WideToUtf8(DecodeGsmDefault(septets));
        }
    } else if (row.encoding == kSmsEncodingUcs2) {
        if (auto wide = HexToWideText(row.data)) {
            std::string text = WideToUtf8(*wide);
            FillPart(row, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, part);
            return text;
        }
    }
    FillPart(row, {}, part);
    return {};
}

// The joint between two parts loses its blanks: the text so far is trimmed
// before the next part is appended.
void AppendPartText(std::string& accumulated, std::string_view partText)
{
    const std::string_view kept = TrimControlAndBlank(accumulated);
    const std::size_t start = static_cast<std::size_t>(kept.data() - accumulated.data());
    accumulated.resize(start + kept.size());
    accumulated.erase(0, start);
    accumulated += partText;
}

int ReferenceOf(const StoredSmsRow& row)
{
    return row.partTotal == 1 ? 0 : row.reference;
}

// Builds the messages of one group (same reference and sender).
class GroupWalker {
public:
    GroupWalker(int box, std::vector<TSMSDataSet>& messages) : m_box(box), m_messages(messages) {}

    void Add(const StoredSmsRow& row)
    {
        const int total = row.partTotal;
        const int number = row.partNumber;
        const bool multiPart = total != 0 && total != 1;
        if (multiPart && number == m_lastNumber && row.reference == m_lastReference) {
            return;  // the same part stored twice
        }
        m_lastReference = row.reference;
        m_lastNumber = number;
        const int slotTotal = std::max(total, 1);
        const int slotNumber = std::max(number, 1);
        m_lastRow = &row;

        const std::string text = DecodeRow(row, PartSlot(row, slotNumber));
        const bool lastPart = slotNumber == slotTotal;
        if (lastPart) {
            m_incomplete = false;
            FillMessage(row, m_box == SMS_BOX_SEND ? row.address : row.callback);
            if (!multiPart) {
                m_text.clear();
            }
            AppendPartText(m_text, text);
            Current().text = TrimControlAndBlank(m_text);
        } else {
            m_incomplete = true;
            AppendPartText(m_text, text);
        }
        EndPart(lastPart, slotNumber);
    }

    // A message whose last part never came is finished from the last row read.
    void Finish()
    {
        if (!m_incomplete || m_lastRow == nullptr) {
            return;
        }
        DebugOutput("// encoding type begin 3");
        const StoredSmsRow& row = *m_lastRow;
        // The sent box names the destination, as its group delete expects.
        const std::string& number = m_box == SMS_BOX_SEND ? row.address : row.callback;
        FillMessage(row, TrimControlAndBlank(number));
        Current().text = TrimControlAndBlank(m_text);
        const int slotNumber = std::max(row.partNumber, 1);
        DecodeRow(row, PartSlot(row, slotNumber));
        EndPart(true, slotNumber);
    }

private:
    // The message being built lives at the end of the list from its first
    // kept part on, so the 4 KiB record is never copied.
    TSMSDataSet& Current()
    {
        if (!m_open) {
            m_messages.emplace_back();
            m_open = true;
        }
        return m_messages.back();
    }

    void FillMessage(const StoredSmsRow& row, std::string_view number)
    {
        TSMSDataSet& message = Current();
        message.position = static_cast<std::int32_t>(m_messages.size() - 1);
        message.timeStamp = row.timeStamp;
        message.readFlag = row.readFlag;
        message.number = number;
        message.reference = ReferenceOf(row);
    }

    // Where a row's part record goes: its slot in the message, or nowhere
    // for a part numbered above 11.
    TSMSPart& PartSlot(const StoredSmsRow& row, int slotNumber)
    {
        if (slotNumber > kSmsMaxParts) {
            return m_unkept;
        }
        TSMSDataSet& message = Current();
        message.partRows[slotNumber - 1] = row.idx;
        return message.parts[slotNumber - 1];
    }

    // A message whose last part is numbered above 11 is dropped, and the
    // next one starts from a clean record.
    void EndPart(bool endsMessage, int slotNumber)
    {
        if (!endsMessage) {
            return;
        }
        if (slotNumber > kSmsMaxParts && m_open) {
            m_messages.pop_back();
        }
        m_open = false;
    }

    int m_box;
    std::vector<TSMSDataSet>& m_messages;
    bool m_open = false;
    TSMSPart m_unkept{};
    std::string m_text;
    bool m_incomplete = false;
    int m_lastReference = 0;
    int m_lastNumber = 0;
    const StoredSmsRow* m_lastRow = nullptr;
};

// Rearranges messages so that position k holds the record that was at
// order[k], moving each record once by following the permutation's cycles.
void ApplyOrder(std::vector<TSMSDataSet>& messages, const std::vector<std::size_t>& order)
{
    std::vector<bool> placed(messages.size(), false);
    for (std::size_t start = 0; start < messages.size(); ++start) {
        if (placed[start] || order[start] == start) {
            continue;
        }
        TSMSDataSet held = std::move(messages[start]);
        std::size_t k = start;
        while (order[k] != start) {
            messages[k] = std::move(messages[order[k]]);
            placed[k] = true;
            k = order[k];
        }
        messages[k] = std::move(held);
        placed[k] = true;
    }
}

}  // namespace

std::string_view TrimControlAndBlank(std::string_view text)
{
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

void SortIntoGroups(std::vector<StoredSmsRow>& rows)
{
    std::sort(rows.begin(), rows.end(), [](const StoredSmsRow& a, const StoredSmsRow& b) {
        return std::tie(a.reference, a.callback, a.partNumber, a.idx) <
               std::tie(b.reference, b.callback, b.partNumber, b.idx);
    });
}

// Every message ends with a last part or at the end of its group; reserving
// that many records up front saves moving the 4 KiB records as the list grows.
std::size_t MostMessages(std::span<const StoredSmsRow> rows)
{
    std::size_t most = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const bool lastPart = std::max(rows[r].partNumber, 1) == std::max(rows[r].partTotal, 1);
        const bool groupEnds = r + 1 == rows.size() || !SameGroup(rows[r], rows[r + 1]);
        most += lastPart || groupEnds ? 1 : 0;
    }
    return most;
}

std::vector<TSMSDataSet> BuildSmsBox(std::span<const StoredSmsRow> rows, int box)
{
    std::vector<TSMSDataSet> messages;
    messages.reserve(MostMessages(rows));
    std::size_t begin = 0;
    while (begin < rows.size()) {
        std::size_t end = begin + 1;
        while (end < rows.size() && SameGroup(rows[begin], rows[end])) {
            ++end;
        }
        GroupWalker walker(box, messages);
        for (std::size_t r = begin; r < end; ++r) {
            walker.Add(rows[r]);
        }
        walker.Finish();
        begin = end;
    }
    return messages;
}

void SortSmsBox(std::vector<TSMSDataSet>& messages)
{
    // Sort positions rather than the 4 KiB records, then move each record once.
    std::vector<std::size_t> order(messages.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return messages[a].timeStamp > messages[b].timeStamp;
    });

    // Each unread entry changes places with the first read entry before it.
    // Read entries before the current one are queued in position order; the
    // one swapped to the current position is always the latest, so it joins
    // the end of the queue.
    std::deque<std::size_t> readBefore;
    for (std::size_t j = 0; j < order.size(); ++j) {
        const int flag = messages[order[j]].readFlag;
        if (flag == 0 && !readBefore.empty()) {
            std::swap(order[j], order[readBefore.front()]);
            readBefore.pop_front();
            readBefore.push_back(j);
        } else if (flag == 1) {
            readBefore.push_back(j);
        }
    }

    ApplyOrder(messages, order);
}

}  // namespace tessaro
