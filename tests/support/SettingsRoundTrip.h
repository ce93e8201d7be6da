#pragma once
// The hand-written config_pay.ini and miravo.ini of the settings round trip (tests/fixtures/
// settings): values at and above the edit boxes' length limits, negative numbers, empty keys,
// comments, foreign sections, CRLF line ends and the bytes Windows-1250 leaves undefined; and a
// miravo.ini edited with mixed line ends (miravo-mixed-line-ends.ini: CRLF on its first line and a
// few others, LF elsewhere, no line end after its last line, a lone CR inside a value, [BANK]
// PAYVER missing). A Save in which the operator changed nothing must give back each file byte for
// byte, except for the lines that the Save always writes its own way (listed in the .cpp), which
// keep their own line ends.
#include <string>

// The fixture file as it is on disk.
std::string settingsFixture(const std::string& name);
// What the file must hold after loading it into the settings window and saving without an edit.
std::string settingsFixtureAfterSave(const std::string& name);
