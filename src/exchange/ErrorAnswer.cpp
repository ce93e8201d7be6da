/*
 * Answers a failed request through the hub's JSON result and a line-format file, then tells the
 * debug log and the tray. Both entry points, one for a payException and one for other failures, go
 * through reportEcrError, which fills and writes the hub's result. The payException path alone
 * also appends the line answer.
 */
#include "exchange/ErrorAnswer.h"

#include "common/DebugLog.h"
#include "hub/UnitDM.h"
#include "platform/Files.h"
#include "platform/TrayStatus.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"

#include <cstdio>
#include <iomanip>
#include <locale>
#include <sstream>

namespace {

std::string twoDigits(int n) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", n);
    return buffer;
}

} // namespace

std::string formatFixed(double value, std::int16_t decimals) {
    std::ostringstream text;
    // A stream starts with the program's global locale, which could put a comma or digit grouping
    // into the amounts.
    text.imbue(std::locale::classic());
    text << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}

std::string errorAnswerText(std::int16_t code, DateTime now) {
    const DateTimeParts p = now.parts();
    std::string text = std::to_string(code) + "\r\n";
    text += "NONE\r\n";
    text += "NONE\r\n";
    text += "00000000000\r\n";
    text += "00000\r\n";
    for (int i = 0; i < 9; ++i) {
        text += formatFixed(0.0, 2) + "\r\n";
    }
    char year[16];
    std::snprintf(year, sizeof year, "%04d", p.year);
    text += twoDigits(p.day) + "." + twoDigits(p.month) + "." + year + "\r\n";
    text += twoDigits(p.hour) + ":" + twoDigits(p.minute) + "\r\n";
    text += '\x03';
    return text;
}

bool writeErrorAnswer(Files& files, const std::filesystem::path& path, std::int16_t code,
                      DateTime now) {
    if (path.empty()) {
        return false;
    }
    // Synced like the result file: a restart trusts what the register was given.
    std::string error;
    // The sync runs only after a successful append. The error text goes no further than this
    // function; callers see just the false.
    return files.appendFile(path, errorAnswerText(code, now), error) && files.syncFile(path, error);
}

void reportEcrError(TDM& dm, std::string& message, int code) {
    for (char& c : message) {
        if (static_cast<unsigned char>(c) < 0x20) {
            c = ' ';
        }
    }
    // Resets the hub's result, so the message and code have to be set after it and before the file
    // is written.
    dm.beginTransaction(ttNone);
    dm.result.respMsg = message;
    dm.result.errorCode = code;
    dm.writeResultJson();
}

void answerFailedRequest(TDM& dm, Files& files, const std::filesystem::path& answerPath,
                         const payException& error, DateTime now) {
    const std::string message = error.messageAnsi();
    // reportEcrError blanks control bytes in its argument, so it is given a copy; the log and the
    // tray get the message with its line breaks intact.
    std::string reported = message;
    reportEcrError(dm, reported, error.getCode());
    writeErrorAnswer(files, answerPath, error.getCode(), now);
    writeLog(message, HeaderConstants::LOG_ERROR);
    setTrayStatus(message, TRAY_ERROR);
    if (error.getCode() == PAY_ERR_APP_UNDETECTED) {
        trayStatusService().setTrayImage(TRAY_PRINTER_ERROR);
    }
}

void answerUnknownFailure(TDM& dm, const std::string& cause) {
    static const std::string unknownError = codepage::utf8To1250("Neznáma chyba...");
    // The static text is const and converted once, while reportEcrError needs a string it may
    // change.
    std::string message = unknownError;
    reportEcrError(dm, message, PAY_ANSWER_UNKNOWN_ERROR);
    writeLog(unknownError, HeaderConstants::LOG_ERROR);
    // The register only learns "unknown"; the cause is kept for the service technician.
    writeLog(cause, HeaderConstants::LOG_ERROR);
    setTrayStatus(unknownError, TRAY_ERROR);
}
