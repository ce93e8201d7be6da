/*
 * Checks that a payException gives one message in three forms, as a QString, as UTF-8 from what()
 * and as Windows-1250 from messageAnsi(), and that its 16-bit code comes back unchanged as an int
 * help context. Message and code must also survive a catch and a new throw, seen through the base
 * class Exception. ansiMessageOf() extends the Windows-1250 form to other standard exceptions.
 */
#include "shared/Exceptioncorvane.h"
#include "shared/CodePage.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

TEST(PayException, EightBitSlovakMessageKeepsItsLetters) {
    const std::string ansi = codepage::utf8To1250("Tlačový manažér nenájdený");
    ASSERT_EQ(ansi.size(), 25u); // one byte a letter in Windows-1250
    payException e(ansi, PAY_ERR_DEVICE_TEST);
    EXPECT_EQ(e.message(), QString::fromUtf8("Tlačový manažér nenájdený"));
    EXPECT_STREQ(e.what(), "Tlačový manažér nenájdený");
    EXPECT_EQ(e.messageAnsi(), ansi);
}

TEST(PayException, CodeAndHelpContextAgreeSignExtended) {
    for (std::int16_t code : {PAY_ERR_CONNECT_TIMEOUT, PAY_ERR_TCP_WRITE, PAY_ERR_TCP_READ,
                              PAY_ERR_NO_TERMINAL, PAY_ERR_BAD_REQUEST, PAY_ERR_APP_UNDETECTED,
                              PAY_ERR_DEVICE_TEST, PAY_ERR_OPERATOR_ABORT, PAY_INFO_OK}) {
        payException e("x", code);
        EXPECT_EQ(e.getCode(), code);
        EXPECT_EQ(e.helpContext(), static_cast<int>(code));
    }
    // The negative code must widen with its sign: read as unsigned, -2004 would become 63532.
    EXPECT_EQ(
        payException("Socket Error:  no terminal RESPONSE", PAY_ERR_NO_TERMINAL).helpContext(),
        -2004);
}

TEST(PayException, PassingOnKeepsMessageAndCode) {
    try {
        try {
            throw payException(QString::fromUtf8("Chyba overenia poslednej transakcie"),
                               PAY_ERR_OPERATOR_ABORT);
        } catch (const payException& caught) {
            // A new exception is built from the caught one's parts, so the text has to pass
            // through the constructor again without loss.
            throw payException(caught.message(), caught.getCode());
        }
    } catch (const Exception& passed) {
        EXPECT_EQ(passed.message(), QStringLiteral("Chyba overenia poslednej transakcie"));
        EXPECT_EQ(passed.helpContext(), PAY_ERR_OPERATOR_ABORT);
    }
}

// Logs, boxes and passed-on messages take any exception's text in Windows-1250.
TEST(ExceptionText, AnyExceptionGivesItsMessageInWindows1250) {
    // The expected bytes for both Slovak cases, whether the exception was given them directly or
    // as a QString. The third text is ASCII and the same in either encoding.
    const std::string ansi = codepage::utf8To1250("Súbor sa nepodarilo skopírovať");
    const struct {
        const char* kind;
        std::function<void()> raise;
        std::string expected;
    } cases[] = {
        {"payException", [&] { throw payException(ansi, PAY_ERR_DEVICE_TEST); }, ansi},
        {"Exception", [] { throw Exception(QString::fromUtf8("Súbor sa nepodarilo skopírovať")); },
         ansi},
        {"std::runtime_error", [] { throw std::runtime_error("socket closed"); }, "socket closed"},
    };
    for (const auto& c : cases) {
        try {
            c.raise();
            ADD_FAILURE() << c.kind << " not raised";
        } catch (const std::exception& error) {
            EXPECT_EQ(ansiMessageOf(error), c.expected) << c.kind;
        }
    }
}

} // namespace
