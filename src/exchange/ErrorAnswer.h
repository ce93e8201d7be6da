#pragma once
// The two answers of a failed or declined request: the line-format error answer in
// [program] infopath, and the error document of the JSON result file.
#include "platform/DateTime.h"

#include <cstdint>
#include <filesystem>
#include <string>

class Files;
class TDM;
class payException;

// `value` in fixed notation with exactly `decimals` digits after the '.', rounded as printf's
// fixed conversion rounds, whatever the user's locale.
std::string formatFixed(double value, std::int16_t decimals);

// The error answer of `code` at the local time `now`: sixteen CR LF lines (the code, "NONE",
// "NONE", eleven zeros, five zeros, nine times "0.00", the date "dd.mm.yyyy", the time "hh:mm")
// and a closing ETX byte. 113 bytes for -2030.
std::string errorAnswerText(std::int16_t code, DateTime now);

// Appends the error answer of `code` to `path` (created when missing; existing bytes kept) and
// makes it durable. True when it was appended whole and synced. A file that cannot be written (an
// empty path, a missing folder) is skipped without a report (false): the result file carries the
// error as well.
bool writeErrorAnswer(Files& files, const std::filesystem::path& path, std::int16_t code,
                      DateTime now);

// Records an error in the result file: every control byte of `message` (changed in place)
// becomes a blank, the hub's result is reset for operation 99 and given the message and the
// code, and the result file is written.
void reportEcrError(TDM& dm, std::string& message, int code);

// The register's answers to a request that failed with `error`, and what the tray shows of it:
// the error document in the result file, the line answer of its code at `answerPath` (at the
// local time `now`), an error record in the debug log, and the error icon with the message as
// hint (the printer-error icon for -2020). No box: that is the caller's.
void answerFailedRequest(TDM& dm, Files& files, const std::filesystem::path& answerPath,
                         const payException& error, DateTime now);

// The same for a failure that is no payException: the result file says -2100 "Neznáma chyba..."
// (and no line answer is written), the debug log keeps `cause` for the service technician.
void answerUnknownFailure(TDM& dm, const std::string& cause);
