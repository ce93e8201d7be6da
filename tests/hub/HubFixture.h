#pragma once
// A hub in a temporary program folder, for the tests of its links and its facade.
#include "common/DebugLog.h"
#include "hub/InstallationSettings.h"
#include "hub/UnitDM.h"
#include "platform/ExeDir.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class HubFixture : public ::testing::Test {
protected:
    ~HubFixture() override { hub.reset(); }

    // The hub, built from this config_pay.ini (the debug log on, so link events can be read).
    TDM& makeHub(const std::string& ini = "[program]\ndebug=1\n") {
        hub.reset(); // one hub at a time
        writeFileBytes(dir / "config_pay.ini", ini);
        hub = std::make_unique<TDM>(dir.path(), clock, installation);
        return *hub;
    }

    // The debug log written so far.
    std::string log() const {
        const auto file = debugLogPath(dir.path() / executablePath().filename());
        return std::filesystem::exists(file) ? readFileBytes(file) : std::string();
    }

    static std::size_t occurrences(const std::string& text, const std::string& what) {
        std::size_t count = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            ++count;
        }
        return count;
    }

    TempDir dir;
    FakeClock clock;
    InstallationSettings installation; // what installation.ini gave the hub
    std::unique_ptr<TDM> hub;
};

// Runs call and checks the payException it must throw.
inline void expectPayError(const std::function<void()>& call, int code,
                           const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "no payException, expected " << code << " " << message;
    } catch (const payException& error) {
        EXPECT_EQ(error.getCode(), code);
        EXPECT_EQ(error.messageAnsi(), message);
    }
}

// Waits (bounded) until the client holds count unread bytes, so that a test can act on bytes
// that have surely arrived.
inline void waitForInput(const TcpClient& client, std::size_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (client.available() < count && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(client.available(), count) << "the bytes did not arrive";
}
