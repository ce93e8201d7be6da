#pragma once
// Where the PD500 customer display is reached: its serial port (empty: no display) and the rate
// its maker's library opens it at. The QR-service module keeps the program's one record and
// copies [PD500] PORT and BAUD into it whenever the QR settings are applied; the display's set-up
// reads it at each operation.
#include <string>

struct Pd500Port {
    std::string port;
    int baud = 115200;
};
