/*
 * Compares the byte streams that the slip builders make from a QR payment with streams put
 * together here from named control sequences and converted text. Two layouts are covered: the
 * direct one goes straight to a printer, while the frame one lies between a document start and end
 * mark. In the layout tests the whole stream must match, so a moved line feed fails like a wrong
 * amount. The later tests cover a missing identifier, the choice of layout from the settings, and
 * control bytes inside payment texts. GoogleTest makes a new fixture for each test, so a test may
 * change the payment freely.
 */
#include "printing/QrSlips.h"

#include "hub/Qrconfig.h"
#include "printing/SamplePayment.h"
#include "shared/CodePage.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

// Takes int values so that codes above 0x7F can be listed without a narrowing error. A 0x00 stays
// inside the string, whereas a string made from a plain literal would end there, and normal (1B 21
// 00) needs it.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

// Expected texts are written in UTF-8 here: the frames carry Windows-1250, the direct printer
// code page 852.
std::string ansi(const std::string& utf8) {
    return codepage::utf8To1250(utf8);
}
// Converts in two steps, first to Windows-1250 and then to 852. CR and LF inside the text take the
// same way, and the tests rely on them coming out unchanged.
std::string cp852(const std::string& utf8) {
    return codepage::cp1250To852(ansi(utf8));
}

const std::string table852 = bytes({0x1B, 0x74, 0x12});
const std::string normal = bytes({0x1B, 0x21, 0x00});
const std::string emphasised = bytes({0x1B, 0x21, 0x08});
// The parameter of ESC ! is a set of flags: 0x38 is 0x20 + 0x10 + 0x08, so large text is double
// width, double height and still emphasised. Each ESC ! replaces the whole mode.
const std::string large = bytes({0x1B, 0x21, 0x38});
const std::string left = bytes({0x1B, 0x61, 0x30});
const std::string centre = bytes({0x1B, 0x61, 0x31});
const std::string cut = bytes({0x1B, 0x69});
const std::string docStart = bytes({0x1B, 0x6E});
const std::string docEnd = bytes({0x1B, 0x65});
const std::string rule36(36, '=');
const std::string rule40(40, '=');

const std::string refusedText = "Notifikacny server neodpoveda,\r\n alebo nie su dostupne data.";

class QrSlips : public ::testing::Test {
protected:
    // Differs from the amounts handed to the builders, so a test can tell whether a slip shows its
    // argument or the stored amount, and whether a call has overwritten it.
    QrSlips() { payment.amount = 8.4; }

    QrConfig config;
    QrSlipPayment payment = samplePayment();
};

// ---- Direct layout ----

TEST_F(QrSlips, ResultSlipDirectApprovedAndRefused) {
    // The stream is cut into the parts both outcomes share: only the result line after head and
    // the error block between middle and tail differ.
    const std::string head =
        table852 + emphasised + cp852("\r\n====== Potvrdenka ku QR platbe =====\r\n\n") + centre;
    const std::string middle = "\r\n\n\r" + normal + cp852("Platba QR kódom: ") + emphasised +
                               "1234.50 EUR\r\n\r" + normal +
                               cp852("Dátum: 05.03.2025 Čas: 09:07:05") + "\r\n" +
                               cp852("Kód transakcie\r\n") + left + "QR-2025-000123\r\n";
    const std::string tail = "\r\n" + rule36 + "\r\n\r" + normal + "\r\n\n\n\n\n" + cut;

    EXPECT_EQ(buildQrResultSlipDirect(payment, 1234.5, true),
              head + cp852("PLATBA ZREALIZOVANÁ") + middle + tail);

    payment.paymentState = -1501;
    payment.errorText = refusedText;
    EXPECT_EQ(buildQrResultSlipDirect(payment, 1234.5, false),
              head + cp852("PLATBA ZAMIETNUTÁ") + middle + cp852("Kód chyby: ") +
                  "-1501\r\nPopis: " + refusedText + "\r\n" + tail);
}

TEST_F(QrSlips, RefundRequestSlipDirectWithTheBankIbanAsFallBack) {
    config.bank.iban = "SK8975000000000012345671";
    // One template serves both calls, so the two slips may differ in nothing but the IBAN line.
    // The amount is the argument 0.5, not the 8.4 in the payment.
    const auto expected = [](const std::string& iban) {
        return table852 + emphasised + cp852("\r\n=== ŽIADOST O VRÁTENIE QR PLATBY ===\r\n\n") +
               centre + cp852("Dátum: 05.03.2025 09:07:05") + "\r\n" + "\n" + centre +
               cp852("QR platba - Doklad o nepotvrdení\r\n") + "zrealizovanej platby\r\n\n" +
               large + "Suma\r\n0.50 EUR\r\n\n" + emphasised + left + "IBAN: " + iban + "\r\n" +
               "QR-2025-000123\r\n" + rule36 + "\r\n" + normal + "\r\n\n\n\n\n" + cut;
    };

    std::string own = "SK3112000000198742637541";
    EXPECT_EQ(buildRefundRequestSlipDirect(payment, 0.5, own, config.bank.iban), expected(own));
    EXPECT_EQ(own, "SK3112000000198742637541");

    // The empty string asks for the fall-back and also receives the result, so it has to be a
    // variable the builder can write to.
    std::string none;
    EXPECT_EQ(buildRefundRequestSlipDirect(payment, 0.5, none, config.bank.iban),
              expected("SK8975000000000012345671"));
    EXPECT_EQ(none, "SK8975000000000012345671") << "the caller gets the IBAN the slip shows";
}

TEST_F(QrSlips, ToPaySlipDirectStoresTheQrContentWithItsLength) {
    const std::string head = emphasised + "\r\n" + centre + rule36 + "\r\n" +
                             cp852("ZOSNÍMAJTE FOTOAPARÁTOM TELEFÓNU\r\n") + rule36 + "\r\n" +
                             centre + large + cp852("K úhrade\r\n") + "12.30 EUR\r\n\n";
    const std::string tail = "\r\n" + centre + emphasised + "QR-2025-000123\r\n" + rule36 + "\r\n" +
                             normal + left + "\r\n\n\n\n" + cut;
    // The two bytes after 1D 28 6B count the bytes that follow, low byte first: 04 00 for the four
    // bytes here, 03 00 for the three in each command below.
    const std::string model = bytes({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00});
    const std::string size = bytes({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0x04});
    const std::string level = bytes({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x30});
    const std::string print = bytes({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});

    struct Case {
        std::size_t length;
        int pL;
        int pH;
    };
    // pL/pH count the content plus 3: 4, 255, 256, 303.
    for (const Case c : {Case{1, 0x04, 0x00}, Case{252, 0xFF, 0x00}, Case{253, 0x00, 0x01},
                         Case{300, 0x2F, 0x01}}) {
        SCOPED_TRACE(c.length);
        // Every byte value, the zero byte and ESC included, is data of the store command.
        std::string content;
        // 7 has no common factor with 256, so the codes repeat only after all 256 have occurred:
        // byte 0 is 0x00, byte 77 is 0x1B (539 - 512 = 27). The 300-byte case therefore holds
        // every code.
        for (std::size_t i = 0; i < c.length; ++i) {
            content.push_back(static_cast<char>(i * 7 % 256));
        }
        payment.qrContent = content;
        // For 300 bytes the count is 303 = 256 + 47, so pL is 0x2F and pH 0x01. The extra 3 are
        // the bytes 31 50 30 ahead of the content. At 253 bytes the count first carries into pH.
        const std::string store = bytes({0x1D, 0x28, 0x6B, c.pL, c.pH, 0x31, 0x50, 0x30});
        EXPECT_EQ(buildQrToPaySlipDirect(payment, 12.3),
                  head + model + size + level + store + content + print + tail);
    }

    // Empty content drops the model, size and level commands too, not just the store command.
    payment.qrContent.clear();
    const std::string withoutCode = buildQrToPaySlipDirect(payment, 12.3);
    EXPECT_EQ(withoutCode, head + tail);
    EXPECT_EQ(withoutCode.find('\x1d'), std::string::npos);
}

// The other tests get their accented bytes from the conversion functions. Here they are spelled
// out, so a wrong conversion can't hide on both sides of a comparison: Í is D6, Á is B5, Ó is E0,
// ú is A3, á is A0 and Č is AC.
TEST_F(QrSlips, SlovakLettersReachTheDirectPrinterInCodePage852) {
    const std::string toPay = buildQrToPaySlipDirect(payment, 1);
    EXPECT_NE(toPay.find("ZOSN\xD6MAJTE FOTOAPAR\xB5TOM TELEF\xE0NU\r\n"), std::string::npos);
    EXPECT_NE(toPay.find("K \xA3hrade\r\n"), std::string::npos);
    const std::string result = buildQrResultSlipDirect(payment, 1, true);
    EXPECT_NE(result.find("PLATBA ZREALIZOVAN\xB5"), std::string::npos);
    // The literal is split after AC because a hex escape takes in every hex digit that follows,
    // and the next letter, a, is one.
    EXPECT_NE(result.find("D\xA0tum: 05.03.2025 \xAC"
                          "as: 09:07:05"),
              std::string::npos);
}

// ---- Frame layout ----

TEST_F(QrSlips, ToPayFrameRecordsTheAmountAndFallsBackToTheDocumentId) {
    payment.qrId.clear();
    // The wording has no accents here, and no QR command appears: the content travels in a
    // document of its own, made by qrCodeDocument.
    const std::string expected = docStart + "^B" + "\r" + centre + rule40 + "\r\n" + centre +
                                 "ZOSNIMAJTE FOTOAPARATOM TELEFONU\r\n" + rule40 + "\r\n" + "^N" +
                                 centre + "DOC-77\r\n" + centre + large +
                                 "K uhrade\r\n12.30 EUR\r\n\n" + left + "\r^N" + docEnd;
    EXPECT_EQ(buildQrToPaySlipFrame(payment, 12.3), expected);
    EXPECT_EQ(payment.amount, 12.3);
}

TEST_F(QrSlips, RefundRequestFramePrintsThePaymentsOwnIbanEvenWhenEmpty) {
    // The builder receives the payment alone, so this IBAN can't reach the slip and the label
    // stays bare. The amount comes from the payment too, as 8.40.
    config.bank.iban = "SK8975000000000012345671";
    payment.iban.clear();
    const std::string expected =
        docStart + "^t" + emphasised + ansi("===== ŽIADOST O VRÁTENIE QR PLATBY =====\r\n\n") +
        centre + ansi("Dátum: 05.03.2025 09:07:05\r\n") + "\n" + centre +
        ansi("QR platba - Doklad o nepotvrdení\r\n") + "zrealizovanej platby\r\n\n" + large +
        "Suma: 8.40 EUR\r\n\n" + emphasised + left + "IBAN: \r\n" + "ID: QR-2025-000123\r\n" +
        rule40 + "\r\n" + bytes({0x1B, 0x21, 0x5E, 0x30}) + "\r\n\n\n\n\n\n" + cut + docEnd;
    EXPECT_EQ(buildRefundRequestSlipFrame(payment), expected);
}

TEST_F(QrSlips, ResultFrameApprovedAndRefused) {
    const std::string head =
        docStart + emphasised + "=======  Potvrdenka ku QR platbe  ======\r\n\n" + centre;
    const std::string middle = "\r\n\n" + normal + ansi("Platba QR kódom: ") + emphasised +
                               "0.50 EUR\r\n" + normal +
                               ansi("Dátum: 05.03.2025 Čas: 09:07:05\r\n") +
                               ansi("Kód transakcie\r\n") + "QR-2025-000123\r\n" + left;
    const std::string tail = "\r\n" + rule40 + "\r\n" + normal + "\r\n\n\n\n\n" + cut + docEnd;

    EXPECT_EQ(buildQrResultSlipFrame(payment, 0.5, true),
              head + ansi("PLATBA ZREALIZOVANÁ") + middle + tail);

    payment.paymentState = -1502;
    payment.errorText = "Nepodarilo sa spojit s notifikacnym serverom\r\n- waitMqttAnswer() 0";
    EXPECT_EQ(buildQrResultSlipFrame(payment, 0.5, false),
              head + ansi("PLATBA ZAMIETNUTÁ") + middle + ansi("Kód chyby: ") +
                  "-1502\r\nPopis: " + payment.errorText + "\r\n" + tail);
}

TEST_F(QrSlips, WithoutIdentifierThereIsNoResultAndNoRefundSlip) {
    payment.qrId.clear();
    std::string iban = payment.iban;
    EXPECT_EQ(buildQrResultSlipDirect(payment, 1, true), "");
    EXPECT_EQ(buildRefundRequestSlipDirect(payment, 1, iban, config.bank.iban), "");
    EXPECT_EQ(buildQrResultSlipFrame(payment, 1, false), "");
    EXPECT_EQ(buildRefundRequestSlipFrame(payment), "");
    // The to-pay slip is the exception, since it can show the document ID instead.
    EXPECT_NE(buildQrToPaySlipDirect(payment, 1).find("DOC-77\r\n"), std::string::npos);
}

TEST_F(QrSlips, TheSettingsChooseTheToPayLayout) {
    struct Case {
        bool direct, file, ip;
        std::string expectedStart; // empty: no slip
        bool recordsAmount;
    };
    // prnDirect decides first, even with both other targets on; the file or the TCP printer alone
    // gives the frame. The opening bytes tell the layouts apart, ESC ! for direct and ESC n for
    // the frame.
    for (const Case& c :
         {Case{true, true, true, emphasised, false}, Case{false, true, false, docStart, true},
          Case{false, false, true, docStart, true}, Case{false, false, false, "", false}}) {
        SCOPED_TRACE(std::to_string(c.direct) + std::to_string(c.file) + std::to_string(c.ip));
        config.qrCode.prnDirect = c.direct;
        config.qrCode.prnFile = c.file;
        config.qrCode.prnIp = c.ip;
        // Set again in each round, because building a frame leaves 99.99 behind.
        payment.amount = 8.4;
        const std::string slip = buildQrToPaySlip(config.qrCode, payment, "Test tlaciarne", 99.99);
        EXPECT_EQ(slip.substr(0, c.expectedStart.size()), c.expectedStart);
        // With an empty expectedStart the comparison above holds for any slip, so this line is
        // what proves that none was made.
        EXPECT_EQ(slip.empty(), c.expectedStart.empty());
        EXPECT_EQ(slip.find("Test tlaciarne"), std::string::npos);
        EXPECT_EQ(payment.amount, c.recordsAmount ? 99.99 : 8.4);
    }
}

TEST_F(QrSlips, ControlBytesOfOutsideTextsNeverReachThePrinterAsCommands) {
    // An identifier that would end the document and start another one, a document ID with a
    // drawer kick (ESC p), and an IBAN with a zero byte.
    payment.qrId = std::string("QR1\x1b"
                               "e\x1b"
                               "nX",
                               8);
    // The explicit length of 8 keeps the zero byte, which would otherwise end the string after
    // SK31. An ESC p follows it in the same field.
    payment.iban = std::string("SK31\x00\x1bp0", 8);
    payment.qrIdTime = "09:07:05\x1b"
                       "i";
    payment.errorText = "riadok 1\r\nriadok\x1b"
                        "i 2";
    payment.paymentState = -1505;

    for (const std::string& doc :
         {buildQrResultSlipFrame(payment, 1, false), buildRefundRequestSlipFrame(payment),
          buildQrToPaySlipFrame(payment, 1)}) {
        // The first end mark found must be the last two bytes, which rules out an earlier one. The
        // search for a start mark begins at 1 to pass over the document's own.
        EXPECT_EQ(doc.find(docEnd), doc.size() - 2) << "one document, ended once";
        EXPECT_EQ(doc.find(docStart, 1), std::string::npos);
    }
    // Replacement is one for one: the ESC becomes a question mark and the letter after it stays as
    // text.
    EXPECT_NE(buildQrResultSlipFrame(payment, 1, false).find("QR1?e?nX\r\n"), std::string::npos);
    EXPECT_NE(buildRefundRequestSlipFrame(payment).find("IBAN: SK31??p0\r\n"), std::string::npos);
    EXPECT_NE(buildQrResultSlipFrame(payment, 1, false).find("Popis: riadok 1\r\nriadok?i 2\r\n"),
              std::string::npos)
        << "the error text keeps its lines";

    // ESC/POS has commands beyond ESC (a drawer kick is DLE DC4): the direct printer gets no
    // control byte but CR and LF; a document keeps them (only ESC and NUL matter there).
    payment.qrIdDate = "05.03.2025\x10\x14\x01";
    EXPECT_NE(buildQrResultSlipDirect(payment, 1, true).find(cp852("Dátum: 05.03.2025??? Čas")),
              std::string::npos);
    EXPECT_NE(buildQrResultSlipFrame(payment, 1, true).find("05.03.2025\x10\x14\x01"),
              std::string::npos);

    std::string iban = payment.iban;
    const std::string refund = buildRefundRequestSlipDirect(payment, 1, iban, config.bank.iban);
    EXPECT_EQ(refund.find(bytes({0x1B, 0x70})), std::string::npos);
    EXPECT_NE(refund.find("IBAN: SK31??p0\r\n"), std::string::npos);
    EXPECT_EQ(refund.find(cut), refund.size() - 2) << "the one cut is the slip's own";

    // The length 13 counts the ten characters up to the last slash, the ESC, the e and the
    // question mark.
    payment.qrContent = std::string("https://x/\x1b"
                                    "e?",
                                    13);
    // The content ends at ESC e here and isn't counted as in the direct store command, so an ESC
    // inside it has to be replaced or the document would end early.
    EXPECT_EQ(qrCodeDocument(payment), "\x1br"
                                       "https://x/?e?\x1b"
                                       "e");
}

} // namespace
