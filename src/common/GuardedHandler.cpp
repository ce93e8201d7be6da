/*
 * Runs a handler and turns whatever it throws into a text, which goes to the log first and then
 * into an error box.
 */
#include "common/GuardedHandler.h"

#include "common/DebugLog.h"
#include "platform/MessageBox.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"

#include <exception>
#include <string>

void runGuarded(void* owner, const std::function<void()>& handler) {
    QString message;
    try {
        handler();
        return;
    } catch (const Exception& error) {
        message = error.message();
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
    }
    // The message is also empty when a caught exception carries no text, so that case logs the
    // same fixed sentence.
    writeLog(message.isEmpty() ? std::string("An exception of an unknown kind ended a handler.")
                               : codepage::qStringToAnsi(message),
             HeaderConstants::LOG_ERROR);
    messageBoxService().show(owner, QStringLiteral("Lumira"), message, MB_OK | MB_ICONERROR);
}
