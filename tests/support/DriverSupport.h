#pragma once
// What the tests of the terminal drivers share: a clock whose budgets end without real waiting,
// a message-box service that answers through a function, and the check of a hung-up terminal.
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "shared/Exceptioncorvane.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Local time stands still at `current`; the monotonic counter moves by `tickStep` at every look,
// so that budgets counted by the clock end without real waiting.
class DriverClock final : public Clock {
public:
    DateTime now() const override { return current; }
    std::int64_t tickMs() const override { return tick_ += tickStep; }
    void sleep(std::chrono::milliseconds duration) override {
        sleeps.push_back(duration.count());
        tick_ += duration.count();
    }
    // Time that passed without a pause of the program (a slow peer).
    void advance(std::int64_t ms) { tick_ += ms; }

    DateTime current = *DateTime::fromParts({2025, 1, 15, 10, 0, 0, 0});
    std::int64_t tickStep = 0;
    std::vector<std::int64_t> sleeps; // every pause, in milliseconds

private:
    mutable std::int64_t tick_ = 1000000;
};

// A message-box service that answers through a function, for boxes whose moment matters (the
// function may look at the state or move the fake terminal on). Installed for its lifetime.
class AnsweringBox final : public MessageBoxService {
public:
    explicit AnsweringBox(std::function<int()> answer)
        : answer_(std::move(answer)), previous_(setMessageBoxService(this)) {}
    ~AnsweringBox() override { setMessageBoxService(previous_); }
    AnsweringBox(const AnsweringBox&) = delete;
    AnsweringBox& operator=(const AnsweringBox&) = delete;

    int show(void*, const QString& caption, const QString&, unsigned) override {
        captions.push_back(caption);
        return answer_();
    }

    std::vector<QString> captions;

private:
    std::function<int()> answer_;
    MessageBoxService* previous_;
};

// `call` meets a terminal that took the connection and hung up: -2004 whose message names the
// closed connection. The close is found either before the first byte goes out or by the exchange
// itself (as an orderly close, or as a reset when our byte reached the closed socket).
inline void expectHangUpIsALinkError(const std::function<void()>& call) {
    try {
        call();
        ADD_FAILURE() << "no payException";
    } catch (const payException& error) {
        EXPECT_EQ(error.getCode(), PAY_ERR_NO_TERMINAL) << error.messageAnsi();
        const std::string message = error.messageAnsi();
        EXPECT_TRUE(message.find("Connection closed by the peer.") != std::string::npos ||
                    message.find("Connection reset by peer") != std::string::npos)
            << message;
    }
}
