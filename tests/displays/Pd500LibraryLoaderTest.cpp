/*
 * Loads the test library through loadPd500Library and calls its functions through the returned
 * object, comparing each answer with the value its arguments should give. A function pointer bound
 * to the wrong export therefore shows up as a wrong number. The second test covers loads that must
 * fail: the result is then false and the error string carries the reason.
 */
#include "platform/Pd500LibraryLoader.h"

#include <gtest/gtest.h>

namespace {

TEST(Pd500LibraryLoader, ResolvesAllFunctionsOfALibraryAndCallsThem) {
    std::string error;
    const auto library = loadPd500Library(LUMIRA_PD500_TEST_LIBRARY, error);
    ASSERT_TRUE(library) << error;
    EXPECT_EQ(library->OpenComm("ttyUSB0", 115200), 1);
    EXPECT_EQ(library->OpenComm("ttyUSB0", 9600), 0);
    EXPECT_EQ(library->CloseComm(), 0);
    EXPECT_EQ(library->DSP_SetBaudrate(57600), 0);
    EXPECT_EQ(library->DSP_SetCharset("Czech"), 5);
    EXPECT_EQ(library->DSP_SetCodepage(1252), 2);
    EXPECT_EQ(library->DSP_SetHeaderType(1), 2);
    EXPECT_EQ(library->DSP_SetBodyLines(1), 3);
    // The lengths 1 + 2 + 0 + 4 plus the code page 10 make 17, so an empty line is passed on and
    // adds nothing.
    EXPECT_EQ(library->DSP_SetBodyDefaultText("a", "bb", "", "cccc", 10), 17);
    EXPECT_EQ(library->DSP_SetWelMessage_1("head", 10), 14);
    EXPECT_EQ(library->DSP_SetWelMessage_2("foot", 10), -6);
    EXPECT_EQ(library->DSP_SetWelMessage_2_Scroll(1), 4);
    EXPECT_EQ(library->DSP_SetTextColor_Header(10), 11);
    EXPECT_EQ(library->DSP_SetTextColor_Central(10), 12);
    EXPECT_EQ(library->DSP_SetTextColor_Footer(10), 13);
    EXPECT_EQ(library->DSP_SetBackGroundColor_Header(10), 14);
    EXPECT_EQ(library->DSP_SetBackGroundColor_Central(10), 15);
    EXPECT_EQ(library->DSP_SetBackGroundColor_Footer(10), 16);
    EXPECT_EQ(library->DSP_SetPlayed(5), 10);
    EXPECT_EQ(library->DSP_SetStandbyTime(5), 15);
    EXPECT_EQ(library->DSP_SetPlayInterval(5), 20);
    EXPECT_EQ(library->DSP_ShowPicture(3), 15);
    EXPECT_EQ(library->DSP_UploadPicture("P1.jpg", "/a/b.bmp"), 608);
}

TEST(Pd500LibraryLoader, AMissingLibraryOrFunctionIsAReasonNotACrash) {
    std::string error;
    EXPECT_FALSE(loadPd500Library("/nonexistent/libTPD500DLL.so", error));
    EXPECT_NE(error.find("libTPD500DLL.so"), std::string::npos) << error;

    // Cleared so that text left by the previous failure cannot satisfy the next check.
    error.clear();
    // The C library loads but exports no OpenComm, so the error must name that function.
    EXPECT_FALSE(loadPd500Library("libc.so.6", error)) << "a library without the functions";
    EXPECT_NE(error.find("OpenComm"), std::string::npos) << error;

    error.clear();
    EXPECT_FALSE(loadPd500Library("", error));
    EXPECT_FALSE(error.empty());
}

} // namespace
