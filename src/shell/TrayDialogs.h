#pragma once
// The boxes the tray commands and their windows share. Captions are the program's own texts
// (UTF-8 in the source); texts from terminals and files are 8-bit Windows-1250.
#include <QString>

#include <string>

class payException;

// A message box through the message-box service; returns the answer (IDOK, IDYES, ...).
int trayBox(const char* captionUtf8, const std::string& textAnsi, unsigned flags);
int trayBoxUtf8(const char* captionUtf8, const char* textUtf8, unsigned flags);

// A task message dialog: its title above the text, its kind told by the icon flag (MB_ICONWARNING
// a warning, MB_ICONQUESTION a confirmation, MB_ICONERROR an error), its buttons and default
// button as for a box. Shown as a message box with the title as caption; the one place to hand
// them to a task-dialog service.
int trayTaskDialog(const char* titleUtf8, const std::string& textAnsi, unsigned flags);
int trayTaskDialogUtf8(const char* titleUtf8, const char* textUtf8, unsigned flags);

// The terminal operation was done, only its slips or its journal record failed: a warning that
// says so, never one that calls the operation failed (an operator told so would repeat a done
// refund and pay the money back twice).
void showReceiptFailedBox(const payException& error);

// An 8-bit text (Windows-1250, CR LF lines) for a window's plain-text box: decoded, with CR LF
// and lone CR as line feeds, so that no CR shows as a character.
QString windowText(const std::string& textAnsi);

// Captions that more than one command uses.
extern const char* const terminalCaption;      // "Platobný terminál"
extern const char* const receiptFailedCaption; // "Tlač potvrdenky zlyhala."
