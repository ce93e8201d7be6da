/*
 * Each override turns its arguments into one text and hands it, with the function's own name, to
 * the private `call` helpers, which append "name(args)" to a shared list and look up the answer. A
 * test sets the codes first, runs the code that drives the display, then compares the list.
 * OpenComm stands apart: its result comes from a flag, not from the table. Nothing here is locked,
 * so a test that uses several threads must order their access itself.
 */
#pragma once
// A PD500 library for tests: records every call with its arguments and answers from a table of
// result codes per function (0 when none is set).
#include "platform/Pd500Library.h"

#include <map>
#include <string>
#include <vector>

class RecordingPd500Library final : public Pd500Library {
public:
    std::vector<std::string> calls;
    // The key must match the recorded name exactly; a misspelt one is never found and the function
    // goes on answering 0.
    std::map<std::string, int> codes; // by function name
    bool opens = true;

    // The attempt is recorded before the result is chosen, so a refused open is in the list too. A
    // code stored under "OpenComm" has no effect.
    int OpenComm(const char* port, int baud) override {
        calls.push_back("OpenComm(" + std::string(port) + "," + std::to_string(baud) + ")");
        return opens ? 1 : 0;
    }
    int CloseComm() override { return call("CloseComm", ""); }
    int DSP_SetBaudrate(int baud) override { return call("DSP_SetBaudrate", baud); }
    int DSP_SetCharset(const char* name) override { return call("DSP_SetCharset", name); }
    int DSP_SetCodepage(int cp) override { return call("DSP_SetCodepage", cp); }
    int DSP_SetHeaderType(int style) override { return call("DSP_SetHeaderType", style); }
    int DSP_SetBodyLines(int lines) override { return call("DSP_SetBodyLines", lines); }
    int DSP_SetBodyDefaultText(const char* l1, const char* l2, const char* l3, const char* l4,
                               int cp) override {
        // The first line is made a std::string so that + joins texts; two plain pointers cannot be
        // added. Commas inside a text are not escaped.
        return call("DSP_SetBodyDefaultText",
                    std::string(l1) + "," + l2 + "," + l3 + "," + l4 + "," + std::to_string(cp));
    }
    int DSP_SetWelMessage_1(const char* text, int cp) override {
        return call("DSP_SetWelMessage_1", std::string(text) + "," + std::to_string(cp));
    }
    int DSP_SetWelMessage_2(const char* text, int cp) override {
        return call("DSP_SetWelMessage_2", std::string(text) + "," + std::to_string(cp));
    }
    int DSP_SetWelMessage_2_Scroll(int scroll) override {
        return call("DSP_SetWelMessage_2_Scroll", scroll);
    }
    int DSP_SetTextColor_Header(int c) override { return call("DSP_SetTextColor_Header", c); }
    int DSP_SetTextColor_Central(int c) override { return call("DSP_SetTextColor_Central", c); }
    int DSP_SetTextColor_Footer(int c) override { return call("DSP_SetTextColor_Footer", c); }
    int DSP_SetBackGroundColor_Header(int c) override {
        return call("DSP_SetBackGroundColor_Header", c);
    }
    int DSP_SetBackGroundColor_Central(int c) override {
        return call("DSP_SetBackGroundColor_Central", c);
    }
    int DSP_SetBackGroundColor_Footer(int c) override {
        return call("DSP_SetBackGroundColor_Footer", c);
    }
    int DSP_SetPlayed(int mask) override { return call("DSP_SetPlayed", mask); }
    int DSP_SetStandbyTime(int s) override { return call("DSP_SetStandbyTime", s); }
    int DSP_SetPlayInterval(int s) override { return call("DSP_SetPlayInterval", s); }
    int DSP_ShowPicture(int n) override { return call("DSP_ShowPicture", n); }
    int DSP_UploadPicture(const char* name, const char* path) override {
        return call("DSP_UploadPicture", std::string(name) + "," + path);
    }

private:
    int call(const std::string& name, const std::string& args) {
        calls.push_back(name + "(" + args + ")");
        // find() leaves the table as the test set it, where operator[] would insert a 0 for each
        // name asked.
        const auto it = codes.find(name);
        return it == codes.end() ? 0 : it->second;
    }
    // to_string yields a std::string, which selects the overload above: 5 is recorded as "(5)".
    int call(const std::string& name, int arg) { return call(name, std::to_string(arg)); }
};
