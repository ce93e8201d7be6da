// A stand-in for the PD500 display maker's library, built as a shared library for the loader's
// tests. Each function answers a value derived from its arguments, so a call that reached the
// wrong function shows.
#include <cstring>

extern "C" {

// C linkage keeps the exported names unmangled, so the loader can look them up by their plain
// names. Both arguments must match for a 1: the same port at 9600 answers 0.
int OpenComm(const char* port, int baud) {
    return std::strcmp(port, "ttyUSB0") == 0 && baud == 115200 ? 1 : 0;
}
int CloseComm() {
    return 0;
}
int DSP_SetBaudrate(int baud) {
    return baud == 57600 ? 0 : 11;
}
int DSP_SetCharset(const char* name) {
    return static_cast<int>(std::strlen(name));
}
int DSP_SetCodepage(int codePage) {
    // 1252 gives 2.
    return codePage - 1250;
}
int DSP_SetHeaderType(int style) {
    return style + 1;
}
int DSP_SetBodyLines(int lines) {
    return lines + 2;
}
int DSP_SetBodyDefaultText(const char* l1, const char* l2, const char* l3, const char* l4,
                           int codePage) {
    return static_cast<int>(std::strlen(l1) + std::strlen(l2) + std::strlen(l3) + std::strlen(l4)) +
           codePage;
}
int DSP_SetWelMessage_1(const char* text, int codePage) {
    return static_cast<int>(std::strlen(text)) + codePage;
}
// Subtracts where DSP_SetWelMessage_1 adds, because both share a signature: a four-letter text
// with 10 gives -6 here and 14 there.
int DSP_SetWelMessage_2(const char* text, int codePage) {
    return static_cast<int>(std::strlen(text)) - codePage;
}
int DSP_SetWelMessage_2_Scroll(int scroll) {
    return scroll + 3;
}
// The six colour setters share a signature and differ only in the number added, 1 to 6, so the
// argument 10 gives 11 to 16 and no two can be swapped unnoticed.
int DSP_SetTextColor_Header(int colour) {
    return colour + 1;
}
int DSP_SetTextColor_Central(int colour) {
    return colour + 2;
}
int DSP_SetTextColor_Footer(int colour) {
    return colour + 3;
}
int DSP_SetBackGroundColor_Header(int colour) {
    return colour + 4;
}
int DSP_SetBackGroundColor_Central(int colour) {
    return colour + 5;
}
int DSP_SetBackGroundColor_Footer(int colour) {
    return colour + 6;
}
int DSP_SetPlayed(int mask) {
    return mask * 2;
}
int DSP_SetStandbyTime(int seconds) {
    return seconds * 3;
}
int DSP_SetPlayInterval(int seconds) {
    return seconds * 4;
}
int DSP_ShowPicture(int number) {
    return number * 5;
}
int DSP_UploadPicture(const char* name, const char* path) {
    // The factor 100 makes the argument order visible: lengths 6 and 8 give 608, but swapped they
    // would give 806.
    return static_cast<int>(std::strlen(name) * 100 + std::strlen(path));
}
}
