#pragma once

// A modem emulator whose ports the library finds through HELM_DEVICE_DIR,
// plus a notification recorder usable as the library's C callback.

#include "Emulator.h"
#include "helm.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace helmtest {

using modemsim::Answer;
using modemsim::Bytes;

// Counts notifications per id; the user value picks one of a few recorders.
struct NotificationRecorder {
    std::array<std::atomic<int>, 9> counts{};
    static NotificationRecorder &slot(int user)
    {
        static NotificationRecorder recorders[8];
        return recorders[user & 7];
    }
    static void callback(int32_t id, int32_t user)
    {
        if (id >= 0 && id < 9)
            slot(user).counts[id]++;
    }
    void reset()
    {
        for (auto &c : counts)
            c = 0;
    }
};

// Answers a request by echoing its first three bytes, a status word and a
// payload.
inline modemsim::FrameHandler echoWith(Bytes payload, std::uint16_t status = 0)
{
    return [payload, status](const Bytes &request) {
        Bytes response(request.begin(), request.begin() + std::min<std::size_t>(3, request.size()));
        response.push_back(static_cast<std::uint8_t>(status & 0xFF));
        response.push_back(static_cast<std::uint8_t>(status >> 8));
        response.insert(response.end(), payload.begin(), payload.end());
        return std::vector<Answer>{Answer::frame(response)};
    };
}

template <typename Predicate>
bool eventually(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class EmulatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        emulator = std::make_unique<modemsim::Emulator>();
        ::setenv("HELM_DEVICE_DIR", emulator->deviceDir().c_str(), 1);
        for (int i = 0; i < 8; ++i)
            NotificationRecorder::slot(i).reset();
    }
    void TearDown() override
    {
        for (int h = 0; h < HELM_MAX_INSTANCES; ++h)
            HELM_Close(h);
        emulator.reset();
    }

    int openPort(int number, int baud = 115200)
    {
        int handle = -1;
        const std::string name = emulator->portName(number);
        EXPECT_EQ(HELM_Open(&handle, name.c_str(), baud), HELM_OK) << name;
        return handle;
    }

    std::unique_ptr<modemsim::Emulator> emulator;
};

}  // namespace helmtest
