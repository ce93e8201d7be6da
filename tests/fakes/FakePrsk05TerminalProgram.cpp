// fake-prsk05-terminal: the fake PRSK05 terminal as a program of its own, for timing the real
// program against it (the benchmark harness starts it as its terminal). It approves every
// purchase and answers every other request as a terminal that is there (its identity and
// clock), for as long as it runs.
//
//   fake-prsk05-terminal [--port 0] [--log FILE]
//
// The first line on stdout is "PORT <n>", the free loopback port it listens on; with --log it
// writes every connection and every byte both ways as JSON lines to FILE (see
// FakeTerminalServer::logWireTo). SIGTERM or SIGINT ends it.
#include "fakes/FakePrsk05Terminal.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Today's date and time as the terminal states them ("2026-12-17T14:05:10").
std::string terminalClock() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

std::string answerFor(const std::string& frame) {
    const char messageClass = frame.size() > 1 ? frame[1] : '?';
    const std::string clock = "t" + terminalClock();
    if (messageClass == 'S' || messageClass == 'B') { // purchase, purchase with cash back
        return FakePrsk05Terminal::answerText(
            '0',
            {"I1234", "A654321", "c1234", "PY", "TSchv\xc3\xa1len\xc3\xa9", "DT9876543", clock});
    }
    return FakePrsk05Terminal::answerText('0', {"DT9876543", clock, "I17"});
}

int usage() {
    std::fputs("usage: fake-prsk05-terminal [--port 0] [--log FILE]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const char* logPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc) {
            logPath = argv[++i];
        } else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            // The fake always listens on a free port; only 0 (any) can be asked for.
            if (std::strcmp(argv[++i], "0") != 0) {
                return usage();
            }
        } else {
            return usage();
        }
    }
    std::FILE* log = nullptr;
    if (logPath != nullptr && (log = std::fopen(logPath, "w")) == nullptr) {
        std::perror(logPath);
        return 1;
    }

    // The signals are taken by sigwait below, never by a handler on the fake's thread.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    int code = 0;
    {
        FakePrsk05Terminal terminal;
        terminal.logWireTo(log);
        terminal.answerEveryExchange(answerFor);
        std::printf("PORT %u\n", static_cast<unsigned>(terminal.port()));
        std::fflush(stdout);
        int signal = 0;
        sigwait(&endSignals, &signal);
    }
    if (log != nullptr && std::fclose(log) != 0) {
        code = 1;
    }
    return code;
}
