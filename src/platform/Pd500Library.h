#pragma once
// The PD500 display maker's library: its 22 functions as the display driver calls them. Texts are
// zero-terminated 8-bit strings; every DSP_ function answers a result code, 0 for success (see
// Pd500Display for the codes). The real library is loaded by name (Pd500LibraryLoader.h);
// tests put a recording fake in its place.
class Pd500Library {
public:
    virtual ~Pd500Library() = default;

    // Nonzero when the port is open.
    virtual int OpenComm(const char* port, int baud) = 0;
    virtual int CloseComm() = 0;

    virtual int DSP_SetBaudrate(int baud) = 0;
    virtual int DSP_SetCharset(const char* charsetName) = 0;
    virtual int DSP_SetCodepage(int codePage) = 0;

    virtual int DSP_SetHeaderType(int headerStyle) = 0;
    virtual int DSP_SetBodyLines(int lines) = 0;
    virtual int DSP_SetBodyDefaultText(const char* line1, const char* line2, const char* line3,
                                       const char* line4, int codePage) = 0;
    virtual int DSP_SetWelMessage_1(const char* headerText, int codePage) = 0;
    virtual int DSP_SetWelMessage_2(const char* footerText, int codePage) = 0;
    virtual int DSP_SetWelMessage_2_Scroll(int scroll) = 0;

    virtual int DSP_SetTextColor_Header(int colour) = 0;
    virtual int DSP_SetTextColor_Central(int colour) = 0;
    virtual int DSP_SetTextColor_Footer(int colour) = 0;
    virtual int DSP_SetBackGroundColor_Header(int colour) = 0;
    virtual int DSP_SetBackGroundColor_Central(int colour) = 0;
    virtual int DSP_SetBackGroundColor_Footer(int colour) = 0;

    virtual int DSP_SetPlayed(int pictureMask) = 0;
    virtual int DSP_SetStandbyTime(int seconds) = 0;
    virtual int DSP_SetPlayInterval(int seconds) = 0;
    virtual int DSP_ShowPicture(int number) = 0;
    virtual int DSP_UploadPicture(const char* nameOnDisplay, const char* localPath) = 0;
};
