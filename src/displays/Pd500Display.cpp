/*
 * Sends set-up commands to a customer display through a Pd500Library, taken from a source passed
 * in or else loaded on first use and shared by the whole program. Operations at the record's own
 * rate go through session(), which yields the library only with the port open; they make their
 * calls and end with CloseComm(). Result codes go back to the caller or to reportResult(), which
 * words them from the text table. A failing call does not stop the ones after it.
 */
#include "displays/Pd500Display.h"

#include "common/DebugLog.h"
#include "common/TextHelpers.h"
#include "platform/MessageBox.h"
#include "platform/Pd500LibraryLoader.h"
#include "platform/TaskDialog.h"
#include "shared/CodePage.h"
#include "shared/Define.h"

#include <array>
#include <memory>

namespace {

// These codes are set here without asking the library, but they share its numbering, so
// pd500ResultText() can word them: 1 reads as a port that is not open, 7 as a transfer error and
// 11 as bad parameters.
constexpr int codeNotOpen = 1;
constexpr int codeTransferError = 7;
constexpr int codeBadParameters = 11;
constexpr int uploadRate = 115200;

// The maker's library, loaded once for the whole run from the file `fileName` names (a loaded
// library is never unloaded). A library that cannot be loaded is tried again at the next
// operation (it may have been installed meanwhile) but reported once.
Pd500Library* makersLibrary(const std::string& fileName) {
    // The statics are shared by all display objects that have no source of their own. Once a load
    // has succeeded, fileName is no longer looked at, and a later call with another name gets the
    // same library.
    static std::unique_ptr<Pd500Library> library;
    static bool reported = false;
    if (!library) {
        std::string error;
        library = loadPd500Library(fileName, error);
        if (!library && !reported) {
            reported = true;
            writeLog("PD500 display library not available: " + error, HeaderConstants::LOG_ERROR);
        }
    }
    return library.get();
}

} // namespace

std::string pd500ResultText(int code) {
    // The position in the table is the result code, so the entries must keep their order.
    static const std::array<std::string, 12> texts = {
        " - OK",
        codepage::utf8To1250(" - COM port nie je otvorený"),
        " - COM port je v BUSY stave",
        " - Timeout",
        " - Check Error",
        codepage::utf8To1250(" - Súbor neexistuje"),
        codepage::utf8To1250(" - Vadný súbor"),
        " - Chyba prenosu",
        codepage::utf8To1250(" - Prázdny súbor"),
        " - Chyba",
        codepage::utf8To1250(" - Vadný formát príkazu"),
        codepage::utf8To1250(" - Vadné parametre príkazu")};
    static const std::string undefined = codepage::utf8To1250(" - Nedefinovaná chyba");
    // The cast sends negative codes past the end of the table: with a 32-bit unsigned, -1 becomes
    // 4294967295, which is not below 12, and the undefined text is given.
    const auto index = static_cast<unsigned>(code);
    return index < texts.size() ? texts[index] : undefined;
}

std::string pd500PictureName(int number) {
    if (number == 11) {
        return "logo_m0.jpg";
    }
    if (number == 12) {
        return "Picture_logo.jpg";
    }
    // Appended rather than "P" + ..., whose insert GCC 12 at -O2 takes for an overlap.
    std::string name = "P";
    name += std::to_string(number);
    name += ".jpg";
    return name;
}

Pd500Display::Pd500Display(const Pd500Port& where, LibrarySource library)
    : where_(where), library_(std::move(library)) {}

// OpenComm() reports success with a non-zero value, the reverse of the DSP_ calls, where 0 is OK.
// An empty port in the record ends the method before the library is fetched, so no load is tried.
// After true the port stays open until CloseComm().
bool Pd500Display::open(const std::string& portName, int rate) {
    if (where_.port.empty()) {
        return false;
    }
    Pd500Library* library = currentLibrary();
    return library != nullptr && library->OpenComm(portName.c_str(), rate) != 0;
}

Pd500Library* Pd500Display::currentLibrary() {
    return library_ ? library_() : makersLibrary(where_.library);
}

// currentLibrary() runs twice here, once inside open(), so a LibrarySource must keep giving the
// same library. A non-null result obliges the caller to close the port.
Pd500Library* Pd500Display::session() {
    return open(where_.port, where_.baud) ? currentLibrary() : nullptr;
}

// Does not use session(), because the transfer runs at uploadRate whatever rate the record holds.
int Pd500Display::uploadPicture(int number, const std::string& path) {
    if (!open(where_.port, uploadRate)) {
        return codeTransferError;
    }
    Pd500Library& library = *currentLibrary();
    const int code = library.DSP_UploadPicture(pd500PictureName(number).c_str(), path.c_str());
    library.CloseComm();
    return code;
}

bool Pd500Display::showPicture(int number, bool showResult) {
    Pd500Library* library = session();
    if (library == nullptr) {
        return false;
    }
    // The return value speaks of the port and not of the picture: number 11 opens the port, makes
    // no DSP_ call, yields codeBadParameters and still returns true.
    const int code =
        number >= 1 && number <= 10 ? library->DSP_ShowPicture(number) : codeBadParameters;
    library->CloseComm();
    if (showResult) {
        reportResult(codepage::utf8To1250("Zobrazenia obrázku ") + std::to_string(number), code,
                     true);
    }
    return true;
}

// The display has to be addressed at the rate it uses now to be told the new one. The record is
// not changed here, so session() goes on opening at where_.baud until the caller updates it.
int Pd500Display::setBaudrate(int currentRate, int newRate) {
    Pd500Library* library = currentLibrary();
    if (library == nullptr) {
        return codeNotOpen;
    }
    library->OpenComm(where_.port.c_str(), currentRate);
    const int code = library->DSP_SetBaudrate(newRate);
    library->CloseComm();
    return code;
}

bool Pd500Display::setCharset(int codePage, const std::string& charsetName) {
    Pd500Library* library = session();
    if (library == nullptr) {
        return false;
    }
    reportResult("SetCharset()", library->DSP_SetCharset(charsetName.c_str()), false);
    reportResult("SetCodePage()", library->DSP_SetCodepage(codePage), false);
    library->CloseComm();
    return true;
}

bool Pd500Display::setColors(const Pd500Settings& settings) {
    Pd500Library* library = session();
    if (library == nullptr) {
        return false;
    }
    reportResult("TextColor_Header()", library->DSP_SetTextColor_Header(settings.ctHead), false);
    reportResult("SetTextColor_Central()", library->DSP_SetTextColor_Central(settings.ctBody),
                 false);
    reportResult("SetTextColor_Footer()", library->DSP_SetTextColor_Footer(settings.ctFoot), false);
    reportResult("SetBGColor_Header()", library->DSP_SetBackGroundColor_Header(settings.cbHead),
                 false);
    reportResult("SetBGColor_Central()", library->DSP_SetBackGroundColor_Central(settings.cbBody),
                 false);
    reportResult("SetBGColor_Footer()", library->DSP_SetBackGroundColor_Footer(settings.cbFoot),
                 false);
    library->CloseComm();
    return true;
}

bool Pd500Display::setTexts(const Pd500Settings& settings) {
    Pd500Library* library = session();
    if (library == nullptr) {
        return false;
    }
    reportResult("SetHeaderStyle()", library->DSP_SetHeaderType(settings.headStyle), false);
    reportResult("SetBodyLines()", library->DSP_SetBodyLines(settings.lines), false);
    // setBodyDefaultText() neither opens nor closes the port, so it has to run between session()
    // and CloseComm().
    reportResult("SetBodyDefaultText()",
                 setBodyDefaultText(settings.line1, settings.line2, settings.line3, settings.line4,
                                    settings.cp),
                 false);
    reportResult("SetHeader()", library->DSP_SetWelMessage_1(settings.head.c_str(), settings.cp),
                 false);
    reportResult("SetFooter()", library->DSP_SetWelMessage_2(settings.foot.c_str(), settings.cp),
                 false);
    reportResult("SetFooterScroll()",
                 library->DSP_SetWelMessage_2_Scroll(settings.footScroll ? 1 : 0), false);
    library->DSP_SetPlayed(settings.picts); // its result is not reported
    library->CloseComm();
    return true;
}

bool Pd500Display::setSlideShow(const Pd500Settings& settings) {
    Pd500Library* library = session();
    if (library == nullptr) {
        return false;
    }
    reportResult("SetPlayPictures()", library->DSP_SetPlayed(settings.picts), false);
    reportResult("SetStandbyTime()", library->DSP_SetStandbyTime(settings.timeStb), false);
    reportResult("SetPlayInterval()", library->DSP_SetPlayInterval(settings.timeInt), false);
    library->CloseComm();
    return true;
}

int Pd500Display::setBodyDefaultText(const std::string& line1, const std::string& line2,
                                     const std::string& line3, const std::string& line4,
                                     int codePage) {
    Pd500Library* library = currentLibrary();
    if (library == nullptr) {
        return codeNotOpen;
    }
    return library->DSP_SetBodyDefaultText(line1.c_str(), line2.c_str(), line3.c_str(),
                                           line4.c_str(), codePage);
}

// The reason texts begin with a separator, so title and text are simply joined: SetHeader() with
// code 3 reads "SetHeader() - Timeout". The title must already be Windows-1250 like the reasons,
// which is why showPicture() converts its own.
void Pd500Display::reportResult(const std::string& title, int code, bool showOk) const {
    if (code == 0 && !showOk) {
        return;
    }
    taskMessageDialog(nullptr, title, title + pd500ResultText(code), TaskDialogType::warning,
                      MB_OK);
}
