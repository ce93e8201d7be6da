#pragma once
// The message-box service. The logic asks with the Windows flag values and reads the Windows
// answer codes, so the documented values of every box stay visible where it is asked. The Qt
// implementation lives with the windows; tests install a scripted one.
#include <QString>

// Buttons
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
// Ours, not a Windows value: one Cancel button ("Zrušiť") answering IDCANCEL, for the boxes that
// offer nothing but closing them (Windows has no such set; the program's dialogs had one).
constexpr unsigned MB_CANCELONLY = 0x7;
// Icons
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
// Default button and modality
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_DEFBUTTON3 = 0x200;
constexpr unsigned MB_APPLMODAL = 0x0;
constexpr unsigned MB_SYSTEMMODAL = 0x1000;
constexpr unsigned MB_TASKMODAL = 0x2000;
constexpr unsigned MB_SETFOREGROUND = 0x10000;
constexpr unsigned MB_TOPMOST = 0x40000;

constexpr unsigned MB_TYPEMASK = 0xF;
constexpr unsigned MB_ICONMASK = 0xF0;

// Answers
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    // Shows a box with plain text (never rich text), waits for it and returns the answer.
    // `owner` is the window the box belongs to, or nullptr.
    virtual int show(void* owner, const QString& caption, const QString& text, unsigned flags) = 0;
};

// The service in use. Until the program installs its own, boxes go to standard error and are
// answered with No or Cancel: a core run without a display never blocks on an invisible box.
MessageBoxService& messageBoxService();
// Installs `service` (not owned) and returns the previous one; nullptr restores the default.
MessageBoxService* setMessageBoxService(MessageBoxService* service);
