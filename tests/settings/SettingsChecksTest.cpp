// The checks of the settings window's numeric fields, the bench's number conversions and the
// slip-printer controls' rules.
#include "settings/SettingsChecks.h"
#include "settings/SlipPrinterControls.h"

#include "platform/ConvertError.h"

#include <gtest/gtest.h>

namespace {

// Whether a text passes a field of each rule: EditCardTimeout (strict), EditPort (port),
// EditScanTimeout (at least 1), EditNopConnTimeout (digits), EditNopPort (digits, port).
TEST(SettingsChecks, EachRuleRefusesWhatItsConversionCannotTake) {
    // The flags say that a text is accepted. "65536" shows where the rules part: it fits an int,
    // so the strict, scan and digits fields take it, while both port fields stop at 65535. The
    // digits rule drops characters that are neither digit nor minus before it converts, so "12-3"
    // stays "12-3" and is refused although "12a" passes as 12.
    const struct {
        QString text;
        bool strict, port, scan, digits, digitsPort;
    } cases[] = {
        {"5000", true, true, true, true, true},
        {"-1", true, false, false, true, false},
        {"+7", true, true, true, true, true},
        {"0", true, true, false, true, true},
        {"65535", true, true, true, true, true},
        {"65536", true, false, true, true, false},
        {"", false, false, false, true, true}, // digits: nothing kept reads 0
        {" 5", false, false, false, true, true},
        {"12a", false, false, false, true, true}, // digits: "12"
        {"0x10", false, false, false, true, true},
        {"+-5", false, false, false, true, false}, // digits: "-5", no port
        {"-", false, false, false, false, false},
        {"12-3", false, false, false, false, false},
        {"--5", false, false, false, false, false},
        {"2147483647", true, false, true, true, false},
        {"2147483648", false, false, false, false, false},
        {"-2147483648", true, false, false, true, false},
    };
    for (const auto& c : cases) {
        // Taking a pointer to member lets one helper put the same text into five different fields.
        // It builds a fresh form on each call, so a text tried in one field cannot spoil the next.
        const auto bad = [&c](QString SettingsForm::*member) {
            SettingsForm form;
            form.EditCardTimeout = form.EditPort = form.EditScanTimeout = form.EditNopConnTimeout =
                form.EditNopPort = QStringLiteral("1");
            // These fields are filled as well because a blank in a strict field counts as bad, and
            // the helper would then report a problem that has nothing to do with the tested one.
            // The fields not named here keep their defaults and have to pass as they are.
            form.EditStartTimeout = form.EditConnTimeout = form.EditReadTimeout = form.EditRbPort =
                form.EditConnTimeoutRb = form.EditReadTimeoutRb = form.EditInfoTimeout =
                    form.EditReconnectTimeout = form.EditKeepTimeout = QStringLiteral("1");
            form.*member = c.text;
            return firstBadField(form, saveFields()).has_value();
        };
        // The quotes keep the empty text and the leading space of " 5" visible in a failure
        // message.
        const QString t = QStringLiteral("'") + c.text + QStringLiteral("'");
        EXPECT_EQ(!bad(&SettingsForm::EditCardTimeout), c.strict) << t.toStdString();
        EXPECT_EQ(!bad(&SettingsForm::EditPort), c.port) << t.toStdString();
        EXPECT_EQ(!bad(&SettingsForm::EditScanTimeout), c.scan) << t.toStdString();
        EXPECT_EQ(!bad(&SettingsForm::EditNopConnTimeout), c.digits) << t.toStdString();
        EXPECT_EQ(!bad(&SettingsForm::EditNopPort), c.digitsPort) << t.toStdString();
    }
}

// Two fields are bad at once, the port 99999 and the empty keep-alive time. The check stops at the
// first one in storing order, and the second surfaces after the first is put right. EditNopPort
// stays empty throughout and is no problem, since the digits rule reads nothing as 0.
TEST(SettingsChecks, TheFirstBadFieldInStoringOrderIsNamed) {
    SettingsForm form;
    form.EditCardTimeout = QStringLiteral("1");
    form.EditStartTimeout = form.EditPort = form.EditConnTimeout = form.EditReadTimeout =
        form.EditScanTimeout = form.EditConnTimeoutRb = form.EditReadTimeoutRb =
            form.EditInfoTimeout = form.EditReconnectTimeout = QStringLiteral("1");
    form.EditRbPort = QStringLiteral("99999");
    form.EditKeepTimeout = QString();
    const auto problem = firstBadField(form, saveFields());
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->place.control, QStringLiteral("EditRbPort"));
    // The message carries the refused text, the field's caption, the panel it sits on and the
    // accepted range, with the advice on a second line after \r\n.
    EXPECT_EQ(problem->message, QString::fromUtf8("Neplatná hodnota „99999“ v poli „Port“ "
                                                  "(RB4700 - LZ3900).\r\nZadajte číslo portu od 0 "
                                                  "do 65535."));
    form.EditRbPort = QStringLiteral("20543");
    EXPECT_EQ(firstBadField(form, saveFields())->place.control, QStringLiteral("EditKeepTimeout"));
}

TEST(SettingsChecks, BenchNumbers) {
    // Comma and dot both work as the decimal separator, whatever the locale of the machine running
    // the test.
    EXPECT_DOUBLE_EQ(fieldAmount(QStringLiteral("12,50")), 12.5);
    EXPECT_DOUBLE_EQ(fieldAmount(QStringLiteral("12.50")), 12.5);
    EXPECT_DOUBLE_EQ(fieldAmount(QStringLiteral("-0.5")), -0.5);
    // "1e3", "nan" and "inf" are texts that common floating-point parsers accept, so they guard
    // against handing the field straight to one. "12 EUR" has to throw too instead of yielding 12
    // from its leading digits.
    for (const char* bad : {"", "abc", "1e3", "1.2.3", "12 EUR", "nan", "inf"}) {
        EXPECT_THROW(fieldAmount(QString::fromLatin1(bad)), EConvertError) << bad;
    }
    // 4294967295 is the largest 32-bit unsigned value. One more, or a negative number, must throw
    // and not wrap around: -1 would otherwise turn into this same 4294967295.
    EXPECT_EQ(fieldUnsigned(QStringLiteral("4294967295")), 4294967295u);
    EXPECT_THROW(fieldUnsigned(QStringLiteral("-1")), EConvertError);
    EXPECT_THROW(fieldUnsigned(QStringLiteral("4294967296")), EConvertError);
    // An empty text throws here, unlike in the digits fields of the form, where it reads as 0.
    EXPECT_THROW(fieldInt(QString()), EConvertError);
}

TEST(SlipPrinterControls, EnablingRules) {
    using E = SlipPrinterEnabled;
    // Each group of controls follows one input. The port follows kind 0, even with the printer
    // off; both IP fields follow onIp; the file and its browse button follow onFile; the kind and
    // test controls follow the printer box. Kind -1 means nothing is selected, so the port is
    // disabled.
    const struct {
        bool printer;
        int kind; // rgPrinter
        bool onIp, onFile;
        E enabled;
    } cases[] = {
        // port, ip port, ip host, file, browse, kind, test
        {false, 0, false, false, E{true, false, false, false, false, false, false}},
        {true, 0, true, false, E{true, true, true, false, false, true, true}},
        {true, 1, false, true, E{false, false, false, true, true, true, true}},
        {false, 1, true, true, E{false, true, true, true, true, false, false}},
        {true, -1, false, false, E{false, false, false, false, false, true, true}},
    };
    for (const auto& c : cases) {
        SettingsForm form;
        form.CheckBoxPrinter = c.printer;
        form.rgPrinter = c.kind;
        form.CheckBoxPrintOnIp = c.onIp;
        form.CheckBoxPrintOnLZ = c.onFile;
        // The whole set of flags is compared at once, so a rule that also switches a neighbouring
        // control fails here.
        EXPECT_EQ(updatePrinterControls(form), c.enabled)
            << c.printer << c.kind << c.onIp << c.onFile;
    }
}

// The click handlers run after the box has changed, so each step sets the new state first and then
// calls the handler. A checked box clears the other one; the form may start with both set, and the
// box clicked last wins.
TEST(SlipPrinterControls, TheChannelsExcludeEachOther) {
    SettingsForm form;
    form.CheckBoxPrintOnIp = true;
    form.CheckBoxPrintOnLZ = true; // as a file may hold them
    form.rgPrinter = 0;
    CheckBoxPrintOnLZClick(form); // checked now
    EXPECT_FALSE(form.CheckBoxPrintOnIp);
    EXPECT_EQ(form.rgPrinter, 1) << "the file carries the cash register's print language";

    form.CheckBoxPrintOnLZ = false;
    CheckBoxPrintOnLZClick(form);
    // Unchecking the file box puts the kind back to 0, the reverse of the switch to 1 that
    // checking it made.
    EXPECT_EQ(form.rgPrinter, 0);

    form.CheckBoxPrintOnLZ = true;
    form.CheckBoxPrintOnIp = true;
    CheckBoxPrintOnIpClick(form);
    EXPECT_FALSE(form.CheckBoxPrintOnLZ);
    form.CheckBoxPrintOnIp = false;
    form.CheckBoxPrintOnLZ = true;
    CheckBoxPrintOnIpClick(form);
    EXPECT_TRUE(form.CheckBoxPrintOnLZ) << "unchecking the IP box changes nothing else";
}

} // namespace
