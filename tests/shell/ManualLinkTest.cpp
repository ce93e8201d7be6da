// The manual's address and its check before the browser opens it.
#include "shell/ManualLink.h"

#include "fakes/LoopbackServer.h"
#include "hub/InstallationSettings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Reads the request head before it answers: a server that answered and closed at once could
// drop the request unread, and the test would not see what was asked.
LoopbackServer::Handler answersAfterTheRequest(std::string reply) {
    // The handler owns its reply, because it runs after this function has returned and its
    // parameter is gone.
    return [reply = std::move(reply)](LoopbackConnection& connection) {
        std::string request;
        // One byte at a time until the blank line that ends the head, so nothing after it is taken
        // from the connection.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const std::string byte = connection.receive(1);
            // Nothing received means no more will come; without this break the loop would never
            // end.
            if (byte.empty()) {
                break;
            }
            request += byte;
        }
        connection.send(reply);
        connection.close();
    };
}

TEST(ManualLink, InstallationSettingOrOurDefault) {
    EXPECT_EQ(manualUrl(InstallationSettings{}), QString::fromUtf8(defaultManualUrl));

    // The same setting read from a real file: the address has to be found under [program], with
    // another section before it.
    TempDir dir;
    writeFileBytes(dir / "installation.ini",
                   "[security]\nscramble_key=00112233445566ff\n"
                   "[program]\nmanual_url=http://127.0.0.1:8080/manual.pdf\n");
    EXPECT_EQ(manualUrl(readInstallationSettings(dir.path())),
              QStringLiteral("http://127.0.0.1:8080/manual.pdf"));
}

TEST(ManualLink, OpenedOnlyWhenTheServerAnswersWithALength) {
    LoopbackServer withLength(
        answersAfterTheRequest("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"));
    const QString good =
        QStringLiteral("http://127.0.0.1:%1/manual/Lumira.pdf").arg(withLength.port());
    // The result is an optional address, empty when the manual should not be opened, so it is
    // asserted before it is used.
    const auto url = manualToOpen(good);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toString(), good);
    // The check asks with HEAD, so the manual itself is not downloaded just to learn that it is
    // there.
    EXPECT_NE(withLength.received().find("HEAD /manual/Lumira.pdf"), std::string::npos);

    // Status 200 alone is not enough: without a Content-Length the address is refused.
    LoopbackServer noLength(answersAfterTheRequest("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"));
    EXPECT_FALSE(manualToOpen(QStringLiteral("http://127.0.0.1:%1/m.pdf").arg(noLength.port())));
}

TEST(ManualLink, AddressesThatAreNoWebAddressesAreNotProbed) {
    // Covers foreign schemes, text with no scheme, an empty setting and a web scheme with no host.
    // Each must give no address, so the browser is never handed one of them.
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "not an address", "",
                                "http://", "ftp://127.0.0.1/manual.pdf"}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(manualToOpen(QString::fromUtf8(address)));
    }
}

} // namespace
