/*
 * Shows the tray's message boxes through one showMessageBox call, converting UTF-8 captions and
 * texts to Windows-1250 on the way, and decodes 8-bit text the other way for a window.
 */
#include "shell/TrayDialogs.h"

#include "common/TextHelpers.h"
#include "platform/MessageBox.h"
#include "shared/CodePage.h"
#include "shared/Exceptioncorvane.h"

const char* const terminalCaption = "Platobný terminál";
const char* const receiptFailedCaption = "Tlač potvrdenky zlyhala.";

int trayBox(const char* captionUtf8, const std::string& textAnsi, unsigned flags) {
    return showMessageBox(nullptr, codepage::utf8To1250(captionUtf8), textAnsi, flags);
}

int trayBoxUtf8(const char* captionUtf8, const char* textUtf8, unsigned flags) {
    // Only the text is converted here, because trayBox converts the caption itself.
    return trayBox(captionUtf8, codepage::utf8To1250(textUtf8), flags);
}

int trayTaskDialog(const char* titleUtf8, const std::string& textAnsi, unsigned flags) {
    return trayBox(titleUtf8, textAnsi, flags);
}

int trayTaskDialogUtf8(const char* titleUtf8, const char* textUtf8, unsigned flags) {
    return trayBoxUtf8(titleUtf8, textUtf8, flags);
}

void showReceiptFailedBox(const payException& error) {
    trayTaskDialog(receiptFailedCaption, error.messageAnsi(), MB_OK | MB_ICONWARNING);
}

QString windowText(const std::string& textAnsi) {
    QString text = codepage::ansiToQString(textAnsi);
    // The pairs go first: with lone CR replaced first, "a\r\nb" would get two line feeds and an
    // empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
