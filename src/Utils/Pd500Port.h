#pragma once
// Where the PD500 customer display is reached: its maker's library, its serial port (empty: no
// display) and the rate the library opens it at. The QR-service module keeps the program's one
// record: the library's file name from installation.ini, and [PD500] PORT and BAUD copied in
// whenever the QR settings are applied. The display's set-up reads it at each operation.
#include <string>

struct Pd500Port {
    std::string library; // file name or path of the maker's library
    std::string port;
    int baud = 115200;
};
