#pragma once

// A fresh store in a private temporary directory for each test, and the
// helpers the store tests share.

#include "DMUnit.h"
#include "DebugOutput.h"
#include "uSMSMsgUtil.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tessaro::test {

class TempDirectory {
public:
    TempDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "store-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_path = pattern;
    }
    ~TempDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

class StoreTest : public ::testing::Test {
protected:
    std::filesystem::path DatabasePath() const { return m_dir.path() / kDatabaseFileName; }

    TDM& Store()
    {
        if (!m_store) {
            m_store = std::make_unique<TDM>(DatabasePath(), m_dir.path());
        }
        return *m_store;
    }

    void CloseStore() { m_store.reset(); }

    // A second connection for looking at the file behind the store's back.
    SQLite::Database Inspect() const
    {
        return SQLite::Database(DatabasePath().string(), SQLite::OPEN_READWRITE);
    }

    int RowCount(const std::string& table) const
    {
        return Inspect().execAndGet("SELECT COUNT(*) FROM " + table).getInt();
    }

    TempDirectory m_dir;
    std::unique_ptr<TDM> m_store;
};

inline TPhonebookUserInfo Entry(std::string name, std::string number, int groupId,
                                std::string simIndex = "")
{
    TPhonebookUserInfo entry;
    entry.name = std::move(name);
    entry.phoneNumber = std::move(number);
    entry.groupId = groupId;
    entry.simIndex = std::move(simIndex);
    return entry;
}

// A received part of GSM default-alphabet text.
inline TSMSPart ReceivedPart(std::string_view sender, std::string_view text, std::uint16_t reference = 0,
                             std::uint16_t total = 1, std::uint16_t number = 1,
                             std::uint32_t stamp = 1000)
{
    TSMSPart part{};
    part.teleserviceType = 4098;
    part.timeStamp = stamp;
    part.encoding = kSmsEncodingGsm7;
    SetCallback(part, sender);
    SetData(part, EncodeGsmDefault(Utf8ToWide(text)));
    part.reference = reference;
    part.partTotal = total;
    part.partNumber = number;
    return part;
}

// A sent part as the message window stages it.
inline tSendSMS SentPart(std::string_view destination, std::string_view text, std::uint16_t reference = 0,
                         std::uint16_t total = 1, std::uint16_t number = 1)
{
    tSendSMS part{};
    part.encoding = kSmsEncodingGsm7;
    SetAddress(part, destination);
    SetCallback(part, "48600000000");
    SetData(part, EncodeGsmDefault(Utf8ToWide(text)));
    part.reference = reference;
    part.partTotal = total;
    part.partNumber = number;
    return part;
}

// Captures what the store writes to the debug output while alive.
class DebugCapture {
public:
    DebugCapture()
    {
        SetDebugOutputEnabled(true);  // debug lines are off unless asked for
        ::testing::internal::CaptureStderr();
    }
    std::string Text()
    {
        if (!m_done) {
            m_text = ::testing::internal::GetCapturedStderr();
            m_done = true;
        }
        return m_text;
    }
    ~DebugCapture() { Text(); }

private:
    bool m_done = false;
    std::string m_text;
};

}  // namespace tessaro::test
