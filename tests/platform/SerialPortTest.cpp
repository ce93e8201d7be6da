#include "platform/SerialPort.h"

#include "support/SocatPty.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

SerialPortSettings lineSettings(int fixedTimeout) {
    SerialPortSettings settings;
    settings.baudRate = 38400;
    settings.dtr = true; // a pty has no modem lines: the call fails and is ignored
    settings.writeTimeoutPerByte = 0;
    settings.writeTimeoutFixed = fixedTimeout;
    return settings;
}

TEST(SerialPort, NoNameOpensNothingAndAClosedPortRefusesWrites) {
    ensureCoreApplication();
    SystemSerialPort port;
    port.open("", lineSettings(2000));
    EXPECT_FALSE(port.isOpen());
    EXPECT_THROW(port.write("x"), SerialPortError);
    port.close(); // closing a closed port is nothing
}

TEST(SerialPort, AWriteThatCannotFinishTimesOutAndThePortWorksAgain) {
    ensureCoreApplication();
    TempDir dir;
    SocatPty pty(dir.path());
    SystemSerialPort port;
    port.open(pty.device(), lineSettings(300));
    ASSERT_TRUE(port.isOpen());
    // Far more than the pseudo-terminals buffer while nobody reads the peer end.
    EXPECT_THROW(port.write(std::string(4 * 1024 * 1024, 'x')), SerialPortError);
    port.close();
    EXPECT_FALSE(port.isOpen());

    const std::string stale = pty.drainPeer(std::chrono::seconds(1));
    EXPECT_LT(stale.size(), 4u * 1024 * 1024);
    EXPECT_EQ(stale.find_first_not_of('x'), std::string::npos);
    port.open(pty.device(), lineSettings(2000));
    port.write("ok\r\n");
    port.close();
    const std::string after = pty.readPeer(4);
    EXPECT_EQ(after, "ok\r\n") << "the timed-out bytes were dropped, the new ones arrive whole";
}

} // namespace
