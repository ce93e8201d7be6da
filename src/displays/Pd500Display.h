#pragma once
// The PD500 customer display's own set-up (rate, character set, colours, texts, pictures and the
// slide show) through its maker's library. Every operation opens the display's port through the
// library, makes its calls in a fixed order, reports each failing call in a box and closes the
// port again. The settings window calls them on the main thread; the payment itself drives the
// same display as a pole display (PoleDisplay) and does not use this.
#include "Utils/Pd500Port.h"
#include "hub/Qrconfig.h"
#include "platform/Pd500Library.h"

#include <functional>
#include <string>

// The reason text of a library result code: " - OK" for 0, the code's text for 1 .. 11,
// " - Nedefinovaná chyba" for any other (Windows-1250).
std::string pd500ResultText(int code);

// The name under which a picture is stored on the display: "logo_m0.jpg" for 11,
// "Picture_logo.jpg" for 12, "P<number>.jpg" for every other number.
std::string pd500PictureName(int number);

class Pd500Display {
public:
    // Gives the library, or nullptr when it cannot be had (the port then never opens).
    using LibrarySource = std::function<Pd500Library*()>;

    // Reaches the display where `where` says at each operation (the record stays the caller's),
    // over `library`, or without one over the maker's library that the record names, loaded on
    // first use.
    explicit Pd500Display(const Pd500Port& where, LibrarySource library = {});
    Pd500Display(const Pd500Display&) = delete;
    Pd500Display& operator=(const Pd500Display&) = delete;

    // Opens `portName` at `rate` when the record names a port; true when the library opened it.
    bool open(const std::string& portName, int rate);
    // Stores the picture file `path` on the display as pd500PictureName(number), at 115200 baud;
    // the library's code, or 7 when the port did not open. No box.
    int uploadPicture(int number, const std::string& path);
    // Shows picture 1 .. 10 (any other number is code 11 without a call); with `showResult` one
    // box for the code, success included. False when the port did not open.
    bool showPicture(int number, bool showResult);
    // Opens the port at `currentRate` whatever the port name, sets `newRate` and closes; the code
    // (1 when the library is missing). No box.
    int setBaudrate(int currentRate, int newRate);
    // The set-up operations: a box for every failing call, the port closed at the end; false when
    // the port did not open.
    bool setCharset(int codePage, const std::string& charsetName);
    bool setColors(const Pd500Settings& settings);
    bool setTexts(const Pd500Settings& settings);
    bool setSlideShow(const Pd500Settings& settings);
    // The four body lines in `codePage`, on a port already open; the code.
    int setBodyDefaultText(const std::string& line1, const std::string& line2,
                           const std::string& line3, const std::string& line4, int codePage);
    // A box titled `title` reading title + the code's reason; nothing for code 0 unless `showOk`.
    void reportResult(const std::string& title, int code, bool showOk) const;

private:
    // Opens the record's port at its rate; the library when it opened, else nullptr.
    Pd500Library* session();
    // The library to call: the source given, else the maker's; nullptr when it cannot be had.
    Pd500Library* currentLibrary();

    const Pd500Port& where_;
    LibrarySource library_; // empty: the maker's library
};
