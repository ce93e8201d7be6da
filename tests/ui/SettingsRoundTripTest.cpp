// The settings frame offscreen over hand-written ini files: a Save without edits gives back
// every value as it was read, and the edit boxes' length limits hold back typing, not loaded
// values.
#include "settings/windows/globalPay.h"

#include "SettingsFrameOverFiles.h"
#include "hub/Qrconfig.h"
#include "support/ScriptedMessageBox.h"
#include "support/SettingsRoundTrip.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

const std::string installationIni = "[security]\r\nsettings_password=nastavenia-1\r\n"
                                    "scramble_key=0123456789abcdef\r\n";

class SettingsRoundTrip : public SettingsFrameOverFiles {
protected:
    void open(const std::string& payIni, const std::string& qrIni) {
        openFrame(payIni, qrIni, installationIni);
    }
    void openFixtures() { open(settingsFixture("config_pay.ini"), settingsFixture("miravo.ini")); }

    QLineEdit* edit(const char* name) const {
        auto* e = frame->findChild<QLineEdit*>(QString::fromLatin1(name));
        EXPECT_NE(e, nullptr) << name;
        return e;
    }
    void save() const {
        frame->findChild<QAbstractButton*>(QStringLiteral("ButtonSaveConfig"))->click();
    }
};

TEST_F(SettingsRoundTrip, ASaveWithoutEditsGivesBackConfigPayByteForByte) {
    openFixtures();
    save();
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(file("config_pay.ini"), settingsFixtureAfterSave("config_pay.ini"));
}

TEST_F(SettingsRoundTrip, ASaveWithoutEditsGivesBackMiravoByteForByte) {
    openFixtures();
    save();
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(file("miravo.ini"), settingsFixtureAfterSave("miravo.ini"));
}

TEST_F(SettingsRoundTrip, ASecondSaveChangesNothingMore) {
    openFixtures();
    save();
    save();
    EXPECT_EQ(file("config_pay.ini"), settingsFixtureAfterSave("config_pay.ini"));
    EXPECT_EQ(file("miravo.ini"), settingsFixtureAfterSave("miravo.ini"));
    // What the links and the drivers use is the default wait the -1 stands for.
    EXPECT_EQ(hub->config().readTimeout, 5000);
    EXPECT_EQ(hub->config().pmReadTimeout, 15000);
}

TEST_F(SettingsRoundTrip, AMixedLineEndFileKeepsEachLinesOwnLineEnd) {
    open(settingsFixture("config_pay.ini"), settingsFixture("miravo-mixed-line-ends.ini"));
    save();
    save();
    ASSERT_EQ(boxes->shown().size(), 2u);
    // The rewritten lines keep their own ends (TIME_WIN and WINDOW CRLF, PICTS LF); the one key
    // the file lacks is added after the last line of its section with LF, the line end most
    // lines of the file have.
    std::string expected = settingsFixtureAfterSave("miravo-mixed-line-ends.ini");
    const std::string window = "\nWINDOW=0\r\n";
    const auto at = expected.find(window);
    ASSERT_NE(at, std::string::npos);
    expected.insert(at + window.size(), "PAYVER=1\n");
    EXPECT_EQ(file("miravo.ini"), expected);
    EXPECT_EQ(module->config().bank.payVer, 1);
}

// The limited boxes, their limits, and what the fixtures load into them (over the limit).
const struct Limited {
    const char* control;
    int limit;
    const char* loaded;
    char typed; // a character the box takes
} limitedBoxes[] = {
    {"EditCardTimeout", 6, "1800000", '1'},
    {"EditRbHost", 15, "pokladna-tlac.local", 'a'},
    {"EditEsciResponse", 6, "PK6100A1", 'a'},
    {"EditBankVs", 10, "12345678901", '1'},
    {"EditBankKs", 4, "00081", '1'},
    {"EditBankMena", 3, "EURO", 'a'},
    {"EditDspHead", 19, "  Vitajte v obchode \xC5\xA0imko", 'a'},
    {"EditBodyLine1", 20, "Dnes zlava na ovocie 20%", 'a'},
    {"EditBodyLine2", 20, "Zakaznicka karta = body!", 'a'},
    {"EditCelkom", 10, "Celkom k uhrade EUR", 'a'},
};

TEST_F(SettingsRoundTrip, ALoadedOverLongValueIsShownWholeAndMayBeShortenedNotLengthened) {
    openFixtures();
    for (const Limited& box : limitedBoxes) {
        SCOPED_TRACE(box.control);
        QLineEdit* e = edit(box.control);
        const QString loaded = QString::fromUtf8(box.loaded);
        EXPECT_EQ(e->text(), loaded);
        e->end(false);
        QTest::keyClick(e, box.typed);
        EXPECT_EQ(e->text(), loaded) << "lengthened";
        QTest::keyClick(e, Qt::Key_Backspace);
        EXPECT_EQ(e->text(), loaded.chopped(1)) << "not shortened";
    }
    // The long texts of the bank and the display: shown whole too.
    EXPECT_EQ(edit("EditBankMsg")->text().size(), 145);
    EXPECT_EQ(edit("EditBankOwner")->text().size(), 77);
    EXPECT_EQ(edit("EditDspFooter")->text().size(), 34);

    // The shortened texts are what Save stores.
    save();
    EXPECT_EQ(hub->config().pmHost, "pokladna-tlac.loca");
    EXPECT_EQ(hub->config().cardTimeout, 180000);
    EXPECT_EQ(module->config().bank.mena, "EUR");
    const std::string qr = file("miravo.ini");
    EXPECT_NE(qr.find("\r\nCELKOM=Celkom_k_uhrade_EU\r\n"), std::string::npos) << qr;
}

TEST_F(SettingsRoundTrip, TypingStopsAtTheLimit) {
    open("[program]\r\nprnEnable=0\r\n", "");
    for (const Limited& box : limitedBoxes) {
        SCOPED_TRACE(box.control);
        QLineEdit* e = edit(box.control);
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, QString(box.limit + 1, QChar::fromLatin1(box.typed)));
        EXPECT_EQ(e->text(), QString(box.limit, QChar::fromLatin1(box.typed)));
    }
}

} // namespace
