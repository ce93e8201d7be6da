/*
 * Checks the helpers behind payment notifications: a digest, the reading of ISO times and of a
 * JSON list, and the writing of a file. Unreadable times and lists come back as no value or an
 * empty list, not as an exception. Expected local times depend on the process time zone, so that
 * test runs in a fixture which sets TZ and puts it back.
 */
#include "Utils/Notifications.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

namespace {

TEST(DataIntegrityHash, InputLayoutAndAmountText) {
    // Expected digests computed with an independent SHA-256 (Python's hashlib).
    EXPECT_EQ(dataIntegrityHash("sk3112000000198742637541", 12.5, "ABC"),
              "41b40d5bac19986a3549ce950b35582dda090ce05c45671977b4e5c98ad3566e");
    // The digest pins the amount's text form too: 0.00001 is small enough that a %g format would
    // write 1e-05.
    EXPECT_EQ(dataIntegrityHash("SK3112000000198742637541", 0.00001, "ABC"),
              "98c0da1baffa8443e39653166c7a2b27b066015f8fd468288b85b8c9444f5bf0");
}

class Iso8601 : public ::testing::Test {
protected:
    // The zone the tests read local time in.
    Iso8601() {
        const char* tz = std::getenv("TZ");
        // The value is copied before setenv, which may invalidate the pointer from getenv; nullopt
        // keeps an unset TZ apart from an empty one.
        saved_ = tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
        setenv("TZ", "Europe/Bratislava", 1);
        // Makes the C library take over the changed TZ.
        tzset();
    }
    ~Iso8601() override {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    std::optional<std::string> saved_;
};

TEST_F(Iso8601, ZonesAndLocalTime) {
    const auto text = [](const std::string& iso) {
        const auto value = readIso8601(iso);
        return value ? statusTimeText(*value) : std::string("none");
    };
    // Bratislava is one hour ahead of UTC in March, so 14:25 becomes 15:25; in July its offset is
    // +02:00, so the time below stays 14:25.
    EXPECT_EQ(text("2025-03-05T14:25:30Z"), "05.03.2025 15:25:30-000");
    EXPECT_EQ(text("2025-03-05T14:25:30"), "05.03.2025 15:25:30-000") << "no zone is UTC";
    EXPECT_EQ(text("2025-07-05T14:25:30.250+02:00"), "05.07.2025 14:25:30-250");
    EXPECT_EQ(text("2025-03-05"), "none");
    EXPECT_EQ(text("5.3.2025 14:25"), "none");
    EXPECT_EQ(text(""), "none");
    // A day the month does not have is refused, not carried over into March.
    EXPECT_EQ(text("2025-02-30T10:00:00Z"), "none");
}

TEST(NotificationList, MembersAtTheirPlacesOnly) {
    const auto list = parseNotificationList(
        R"([{"transactionStatus":"ACCC","transactionAmount":{"amount":"12.50"},"currency":"EUR",)"
        R"("endToEndId":"QR1","creditorAccount":{"iban":"SK31"},"receivedAt":"2025-03-05T10:00:00Z",)"
        R"("iban":"top-level is not read"},)"
        R"(7,{"transactionAmount":12,"receivedAt":"later"}])");
    // Three elements give two notifications: the bare 7 is skipped, while an object with unusable
    // members still counts and leaves them empty or zero.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].transactionStatus, "ACCC");
    EXPECT_EQ(list[0].amount, "12.50");
    EXPECT_EQ(list[0].iban, "SK31");
    EXPECT_EQ(list[0].endToEndId, "QR1");
    EXPECT_NE(list[0].receivedAtTime.value(), 0.0);
    EXPECT_EQ(list[1].amount, "") << "a plain number is no object";
    EXPECT_EQ(list[1].receivedAtTime.value(), 0.0);
    EXPECT_TRUE(parseNotificationList(R"({"a":1})").empty());
    EXPECT_TRUE(parseNotificationList("[{").empty());
    EXPECT_TRUE(parseNotificationList("").empty());
}

TEST(WriteTextFile, BytesExactlyAndOwnerOnly) {
    TempDir dir;
    // The explicit length keeps the NUL and the c behind it, which a plain literal would lose.
    const std::string bytes("a\r\nb\n\0c", 7);
    writeFileBytes(dir / "f", "an older and longer content");
    ASSERT_TRUE(writeTextFile(dir / "f", bytes, true));
    EXPECT_EQ(readFileBytes(dir / "f"), bytes);
    struct stat st {};
    ASSERT_EQ(stat((dir / "f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(writeTextFile(dir / "missing" / "f", bytes));
}

} // namespace
