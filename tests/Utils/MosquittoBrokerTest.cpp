// The broker of the MQTT tests never holds the test command: one that misses its SIGTERM is
// killed.
#include "fakes/MosquittoBroker.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

namespace {

// A stand-in broker that listens where its configuration says and ignores SIGTERM, as mosquitto
// does when the signal comes before it is ready for it.
const char* const deafBroker = R"(#!/bin/sh
port=$(sed -n 's/^listener \([0-9]*\).*/\1/p' "$2")
trap '' TERM
exec perl -MIO::Socket::INET -e '
    my $listener = IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => $ARGV[0],
                                         Listen => 5, ReuseAddr => 1) or exit 1;
    sleep 1 while 1;' "$port"
)";

TEST(MosquittoBroker, ABrokerThatIgnoresSigtermIsKilledAndReaped) {
    TempDir dir;
    const auto program = dir.path() / "mosquitto";
    writeFileBytes(program, deafBroker);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    MosquittoBroker broker(program.string());
    ASSERT_TRUE(broker.running());
    const pid_t pid = broker.pid();
    broker.stop();
    EXPECT_FALSE(broker.running());
    // Reaped: not even a zombie is left.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

} // namespace
