/*
 * Checks the driver of the PD500 customer display against a library that records its calls instead
 * of talking to a device. Most operations open the port, send their commands in a fixed order and
 * close it again; a command that fails is reported in a dialog and the next one is still sent. The
 * Boolean results tell whether the port opened, not whether the commands succeeded, while
 * uploadPicture and setBaudrate return a result code and show nothing. The last test uses the real
 * loading path with a library file that does not exist.
 */
#include "displays/Pd500Display.h"

#include "displays/RecordingPd500Library.h"
#include "hub/InstallationSettings.h"
#include "platform/MessageBox.h"
#include "platform/TaskDialog.h"
#include "shared/CodePage.h"
#include "support/ScopedDebugLog.h"
#include "support/ScriptedMessageBox.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

// For expected dialog texts, which are QStrings; pd500ResultText itself returns Windows-1250
// bytes.
QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

// Gives each test a display on ttyUSB3 at 9600 with a full set of settings. The colours all
// differ, so a swapped header, body or footer value shows up in the recorded calls.
class Pd500 : public ::testing::Test {
protected:
    Pd500() {
        where.port = "ttyUSB3";
        where.baud = 9600;
        settings.headStyle = 2;
        settings.lines = 3;
        settings.line1 = "   Platba mobilom";
        // Held in Windows-1250 and expected to reach the library unchanged, together with the
        // matching code page in cp.
        settings.line2 = codepage::utf8To1250("   pomocou QR kódu");
        settings.line3 = "";
        settings.line4 = "L4";
        settings.cp = 1250;
        settings.head = "Head";
        settings.foot = "Foot";
        settings.footScroll = true;
        // Recorded in decimal as 517 in the expected calls.
        settings.picts = 0x205;
        settings.timeStb = 30;
        settings.timeInt = 10;
        settings.ctHead = 0xffffff;
        settings.cbHead = 0xff0000;
        settings.ctBody = 0xfffffe;
        settings.cbBody = 0;
        settings.ctFoot = 0xfffffd;
        settings.cbFoot = 0xff0001;
    }

    RecordingPd500Library library;
    Pd500Port where;
    // The display sees later changes to where, which the tests use to clear the port after
    // construction. The function passed in supplies the recorder in place of the maker's library,
    // so library and where are declared first and outlive the display.
    Pd500Display display{where, [this] {
                             return &library;
                         }};
    Pd500Settings settings;
    ScriptedMessageBox boxes;
};

TEST(Pd500Texts, ResultCodesAndPictureNames) {
    const std::vector<std::pair<int, const char*>> reasons = {
        {0, " - OK"},
        {1, " - COM port nie je otvorený"},
        {2, " - COM port je v BUSY stave"},
        {3, " - Timeout"},
        {4, " - Check Error"},
        {5, " - Súbor neexistuje"},
        {6, " - Vadný súbor"},
        {7, " - Chyba prenosu"},
        {8, " - Prázdny súbor"},
        {9, " - Chyba"},
        {10, " - Vadný formát príkazu"},
        {11, " - Vadné parametre príkazu"},
        {12, " - Nedefinovaná chyba"},
        {-1, " - Nedefinovaná chyba"},
    };
    // Codes outside 0 to 11, negative ones included, share the text for an undefined error.
    for (const auto& [code, text] : reasons) {
        EXPECT_EQ(pd500ResultText(code), codepage::utf8To1250(text)) << code;
    }
    // Only 11 and 12 have names of their own. Every other number here is put into the P pattern
    // without a range check, so even -2 gives a name.
    const std::vector<std::pair<int, const char*>> names = {
        {1, "P1.jpg"},   {10, "P10.jpg"}, {11, "logo_m0.jpg"}, {12, "Picture_logo.jpg"},
        {13, "P13.jpg"}, {0, "P0.jpg"},   {-2, "P-2.jpg"}};
    for (const auto& [number, name] : names) {
        EXPECT_EQ(pd500PictureName(number), name) << number;
    }
}

TEST_F(Pd500, SetTextsGoesOnAfterAFailingCallAndReportsEachFailure) {
    // Codes are set by library function name; functions without an entry succeed. The two failures
    // sit at the start and in the middle of the sequence, to show that the calls after each one
    // still happen.
    library.codes["DSP_SetHeaderType"] = 3;
    library.codes["DSP_SetWelMessage_2"] = 12;
    library.codes["DSP_SetPlayed"] = 9; // not reported
    // True although commands failed, because the port was opened.
    EXPECT_TRUE(display.setTexts(settings));
    // The empty line3 is still passed, as the gap between two commas, so line4 keeps its place.
    // The footer scroll flag arrives as 1.
    const std::vector<std::string> expected = {"OpenComm(ttyUSB3,9600)",
                                               "DSP_SetHeaderType(2)",
                                               "DSP_SetBodyLines(3)",
                                               "DSP_SetBodyDefaultText(   Platba mobilom," +
                                                   codepage::utf8To1250("   pomocou QR kódu") +
                                                   ",,L4,1250)",
                                               "DSP_SetWelMessage_1(Head,1250)",
                                               "DSP_SetWelMessage_2(Foot,1250)",
                                               "DSP_SetWelMessage_2_Scroll(1)",
                                               "DSP_SetPlayed(517)",
                                               "CloseComm()"};
    EXPECT_EQ(library.calls, expected);
    ASSERT_EQ(boxes.shown().size(), 2u);
    // The title names the step, and the text is that title followed by the result text of the
    // code.
    EXPECT_EQ(boxes.shown()[0].caption, "SetHeaderStyle()");
    EXPECT_EQ(boxes.shown()[0].text, "SetHeaderStyle() - Timeout");
    // 0x30 is MB_ICONWARNING with the single OK button, whose value is 0.
    EXPECT_EQ(boxes.shown()[0].flags, 0x30u);
    EXPECT_EQ(boxes.shown()[1].caption, "SetFooter()");
    EXPECT_EQ(boxes.shown()[1].text, utf8("SetFooter() - Nedefinovaná chyba"));
}

TEST_F(Pd500, ColoursCharsetAndSlideShowInTheirOrderWithTheirTitles) {
    // With every command failing, each one leaves a box, so the order of the titles can be
    // compared with the order of the calls.
    for (const char* name :
         {"DSP_SetTextColor_Header", "DSP_SetTextColor_Central", "DSP_SetTextColor_Footer",
          "DSP_SetBackGroundColor_Header", "DSP_SetBackGroundColor_Central",
          "DSP_SetBackGroundColor_Footer", "DSP_SetCharset", "DSP_SetCodepage", "DSP_SetPlayed",
          "DSP_SetStandbyTime", "DSP_SetPlayInterval"}) {
        library.codes[name] = 4;
    }
    // Each of the three methods opens and closes the port for itself, which gives three separate
    // sessions in the list below.
    EXPECT_TRUE(display.setColors(settings));
    EXPECT_TRUE(display.setCharset(1250, "Czech"));
    EXPECT_TRUE(display.setSlideShow(settings));
    // The three text colours go first, then the three backgrounds, each in the order header,
    // centre, footer. 0xffffff is recorded as 16777215 and 0xff0001 as 16711681. The character set
    // is sent before the code page, although the code page is the first argument.
    const std::vector<std::string> expected = {"OpenComm(ttyUSB3,9600)",
                                               "DSP_SetTextColor_Header(16777215)",
                                               "DSP_SetTextColor_Central(16777214)",
                                               "DSP_SetTextColor_Footer(16777213)",
                                               "DSP_SetBackGroundColor_Header(16711680)",
                                               "DSP_SetBackGroundColor_Central(0)",
                                               "DSP_SetBackGroundColor_Footer(16711681)",
                                               "CloseComm()",
                                               "OpenComm(ttyUSB3,9600)",
                                               "DSP_SetCharset(Czech)",
                                               "DSP_SetCodepage(1250)",
                                               "CloseComm()",
                                               "OpenComm(ttyUSB3,9600)",
                                               "DSP_SetPlayed(517)",
                                               "DSP_SetStandbyTime(30)",
                                               "DSP_SetPlayInterval(10)",
                                               "CloseComm()"};
    EXPECT_EQ(library.calls, expected);
    // Collected in the order shown. The titles are compared literally, and the first one has no
    // "Set" in front.
    std::vector<QString> titles;
    for (const auto& box : boxes.shown()) {
        titles.push_back(box.caption);
        EXPECT_EQ(box.text, box.caption + " - Check Error");
    }
    const std::vector<QString> expectedTitles = {
        "TextColor_Header()",  "SetTextColor_Central()", "SetTextColor_Footer()",
        "SetBGColor_Header()", "SetBGColor_Central()",   "SetBGColor_Footer()",
        "SetCharset()",        "SetCodePage()",          "SetPlayPictures()",
        "SetStandbyTime()",    "SetPlayInterval()"};
    EXPECT_EQ(titles, expectedTitles);
}

TEST_F(Pd500, ShowPictureReportsOnlyWhenAskedAndShowsOnlyPicturesOneToTen) {
    // Picture 11 has a file name but cannot be shown: the port is opened and closed with no
    // command between, and the report uses the text of code 11 for bad parameters.
    EXPECT_TRUE(display.showPicture(11, true));
    EXPECT_TRUE(display.showPicture(3, true));
    // The failure for picture 4 stays silent because the second argument is false, and the method
    // still returns true. The same holds for 13, which is out of range.
    library.codes["DSP_ShowPicture"] = 5;
    EXPECT_TRUE(display.showPicture(4, false));
    EXPECT_TRUE(display.showPicture(13, false));
    const std::vector<std::string> expected = {"OpenComm(ttyUSB3,9600)",
                                               "CloseComm()",
                                               "OpenComm(ttyUSB3,9600)",
                                               "DSP_ShowPicture(3)",
                                               "CloseComm()",
                                               "OpenComm(ttyUSB3,9600)",
                                               "DSP_ShowPicture(4)",
                                               "CloseComm()",
                                               "OpenComm(ttyUSB3,9600)",
                                               "CloseComm()"};
    EXPECT_EQ(library.calls, expected);
    // Both boxes come from the first two calls. When a report is asked for, success is reported
    // too, with the text for code 0.
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].caption, utf8("Zobrazenia obrázku 11"));
    EXPECT_EQ(boxes.shown()[0].text, utf8("Zobrazenia obrázku 11 - Vadné parametre príkazu"));
    EXPECT_EQ(boxes.shown()[1].text, utf8("Zobrazenia obrázku 3 - OK"));
}

// The reports are the program's task dialogs (warning, one OK), not plain message boxes.
TEST_F(Pd500, ReportsAreWarningTaskDialogs) {
    // Takes the place of the dialog service and keeps the title, text, type and buttons of each
    // dialog, because the plain message box recorder does not see the dialog type.
    struct Recorder final : TaskDialogService {
        std::vector<std::tuple<QString, QString, TaskDialogType, unsigned>> shown;
        int show(void*, const QString& title, const QString& text, TaskDialogType type,
                 unsigned buttons) override {
            shown.emplace_back(title, text, type, buttons);
            return IDOK;
        }
    } recorder;
    // The previous service is put back before the assertions, since a failing ASSERT leaves the
    // test at once and the global pointer would then refer to a destroyed local object.
    TaskDialogService* const previous = setTaskDialogService(&recorder);
    library.codes["DSP_SetCharset"] = 3;
    display.setCharset(1250, "CP1250");
    setTaskDialogService(previous);
    ASSERT_EQ(recorder.shown.size(), 1u);
    EXPECT_EQ(recorder.shown[0],
              std::make_tuple(utf8("SetCharset()"), utf8("SetCharset() - Timeout"),
                              TaskDialogType::warning, unsigned(MB_OK)));
    // The replaced service took the dialog, so nothing went on to the message box that receives
    // these reports in the other tests.
    EXPECT_TRUE(boxes.shown().empty());
}

// An upload ignores the configured 9600 and opens at 115200. The file is stored under the name
// derived from the picture number, and a failure is left to the caller, who gets the code and no
// dialog.
TEST_F(Pd500, UploadsAt115200UnderThePicturesNameAndAnswersItsCode) {
    library.codes["DSP_UploadPicture"] = 6;
    EXPECT_EQ(display.uploadPicture(13, "/home/shop/logo.bmp"), 6);
    EXPECT_EQ(display.uploadPicture(11, "a.bmp"), 6);
    const std::vector<std::string> expected = {"OpenComm(ttyUSB3,115200)",
                                               "DSP_UploadPicture(P13.jpg,/home/shop/logo.bmp)",
                                               "CloseComm()",
                                               "OpenComm(ttyUSB3,115200)",
                                               "DSP_UploadPicture(logo_m0.jpg,a.bmp)",
                                               "CloseComm()"};
    EXPECT_EQ(library.calls, expected);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(Pd500, SetBaudrateOpensAtTheNamedRateWithoutLookingAtTheResult) {
    // Unlike the other operations, this one still sends its command and closes the port when
    // opening fails, and returns whatever the command answered.
    library.opens = false;
    library.codes["DSP_SetBaudrate"] = 3;
    // The first argument is the rate used to open the port, the second the rate the display is
    // told to switch to.
    EXPECT_EQ(display.setBaudrate(115200, 57600), 3);
    where.port.clear();
    // An empty port name does not stop it either: the open call is made with the empty name.
    EXPECT_EQ(display.setBaudrate(9600, 19200), 3);
    const std::vector<std::string> expected = {
        "OpenComm(ttyUSB3,115200)", "DSP_SetBaudrate(57600)", "CloseComm()",
        "OpenComm(,9600)",          "DSP_SetBaudrate(19200)", "CloseComm()"};
    EXPECT_EQ(library.calls, expected);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(Pd500, WithoutAPortOrWhenItDoesNotOpenNothingIsSentOrShown) {
    where.port.clear();
    // Passing a port name here does not help; the empty name in where is what refuses the call.
    EXPECT_FALSE(display.open("ttyUSB3", 9600));
    EXPECT_FALSE(display.setTexts(settings));
    EXPECT_FALSE(display.setColors(settings));
    EXPECT_FALSE(display.setCharset(1250, "Czech"));
    EXPECT_FALSE(display.setSlideShow(settings));
    EXPECT_FALSE(display.showPicture(3, true));
    // Code 7, the text for a transfer error, stands for an upload that never began.
    EXPECT_EQ(display.uploadPicture(1, "a.bmp"), 7);
    // With no port configured, the library is not even asked to open one.
    EXPECT_TRUE(library.calls.empty());

    where.port = "ttyUSB3";
    // Now a port is named but opening it fails, so the same results are reached by the other path.
    library.opens = false;
    EXPECT_FALSE(display.setTexts(settings));
    EXPECT_FALSE(display.showPicture(3, true));
    EXPECT_EQ(display.uploadPicture(1, "a.bmp"), 7);
    // One attempt per method and no CloseComm after it, as there is nothing open to close.
    const std::vector<std::string> expected = {"OpenComm(ttyUSB3,9600)", "OpenComm(ttyUSB3,9600)",
                                               "OpenComm(ttyUSB3,115200)"};
    EXPECT_EQ(library.calls, expected);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST(Pd500WithoutItsLibrary, NothingOpensAndTheMissingLibraryIsLoggedOnce) {
    // Declared before the log that writes into it, so the directory is removed only after the log
    // object is gone.
    TempDir dir;
    ScopedDebugLog log(dir.path());
    ScriptedMessageBox boxes;

    // The library path points into the empty temporary directory, so loading is certain to fail.
    Pd500Port where;
    where.library = (dir / "libTPD500DLL.so").string();
    where.port = "ttyUSB3";
    // Without a second argument the display loads the library named in where.
    Pd500Display display(where); // the maker's library
    Pd500Settings settings;
    EXPECT_FALSE(display.setTexts(settings));
    EXPECT_FALSE(display.showPicture(1, true));
    EXPECT_EQ(display.uploadPicture(1, "a.bmp"), 7);
    // Code 1 is the one whose text says that the port is not open. Here no library function exists
    // that could answer, even though this method does not look at the result of opening.
    EXPECT_EQ(display.setBaudrate(9600, 19200), 1);
    EXPECT_TRUE(boxes.shown().empty());
    const std::string text = log.text();
    // Four operations have needed the library by now. The second search starts one character after
    // the first hit, so it finds any repeated message; a single entry shows that the failed load
    // is remembered.
    const auto first = text.find("PD500 display library not available");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find("PD500 display library not available", first + 1), std::string::npos);
    // The entry must also name the file, so that whoever reads the log can tell which library was
    // looked for.
    EXPECT_NE(text.find("libTPD500DLL.so"), std::string::npos);
}

} // namespace
