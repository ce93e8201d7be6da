#pragma once
// What the settings window's controls hold, as plain data: texts as the operator sees them, item
// indices (-1 when nothing is selected), check states and number-box values. Each member is named
// after the control it stands for, so the window copies one into the other field by field and the
// core (SettingsModel, TerminalBench, PrintManagerTest) decides without a display.
#include "platform/DateTime.h"

#include <QString>
#include <QStringList>

#include <array>

// The category panels of the settings frame, by their tag, top to bottom.
enum class SettingsPanel : int { miravo = 0, banka = 1, display = 2, lz3900 = 3, terminal = 4 };

// Pages of the "Pay Terminal" page control pgcConfig.
enum TerminalPage : int {
    tsConfig = 0,
    tsSend = 1,
    tsReceive = 2,
    tsSubtotal = 3,
    tsOutput = 4,
};

struct SettingsForm {
    // ---- "Pay Terminal", page "Config" ----
    int ComboBoxTerminal = -1; // TerminalType
    QString EditTermID;
    QString EditHost;
    QString EditPort;
    QString EditProtVersion;
    QString EditConnTimeout;
    QString EditReadTimeout;
    QString EditScanTimeout;
    QString EditStartTimeout;
    QString EditCardTimeout;
    int ComboBoxCtrlFlag = -1; // ControlFlag 0..3
    bool CheckBoxFromPosToEcr = false;
    bool CheckBoxRefund = false;
    bool CheckBoxLastRefund = false;
    bool CheckBoxCancel = false;
    bool CheckBoxNotifyIcon = false;
    bool CheckBoxJournalFile = false;
    bool CheckBoxDebug = false;
    std::array<bool, 7> CheckBoxPay{}; // CheckBoxPay2 .. CheckBoxPay8
    QString EditVsMask;
    int EditVsStart = 0;  // 0..40
    int EditVsLength = 0; // 0..20
    bool CheckBoxIsNum = false;
    QString LabelTerminal_ID;

    // ---- "Pay Terminal", page "Send (TRANS)" ----
    int ComboBoxTrans = 0; // the operation; -1: none selected
    QString EditVarSymbol = QStringLiteral("VS2023090001");
    QString EditTransId = QStringLiteral("0");
    QString EditAmount = QStringLiteral("0.00");
    QString EditCash = QStringLiteral("0.00");
    QString EditMeal = QStringLiteral("0.00");
    QString EditLastIdentifier;
    DateTime OrigDate;
    QString EditExpiration;
    QString EditLastInfo = QStringLiteral("0");
    QString EditSendData = QStringLiteral("TRANS");

    // ---- "Receive (RECV)", "Subtotal", "Output" ----
    QString EditTransTime;
    QString EditAuthCode;
    QString EditCardNumber;
    QString EditApp;
    QString EditAid;
    QString EditCardExpiration;
    QString EditCardType;
    int ComboBoxAuthorized = -1; // "REJECTED", "ACCEPTED", "PARTIAL ACCEPTED"
    int ComboBoxPin = -1;        // "WITHOUT PIN", "WITH PIN", "WITHOUT CVM"
    QString EditRespMsg;
    QString EditLine1;
    QString EditLine2;
    QString EditLine3;
    QString EditErrorMsg;
    QString MemoClosure;
    QString MemoReceipt;
    QString LabelResponseMessage;
    int pgcConfig = tsConfig; // the page shown

    // ---- "RB4700 - LZ3900" ----
    QString EditRbHost;
    QString EditRbPort;
    QString EditConnTimeoutRb;
    QString EditReadTimeoutRb;
    QString EditInfoTimeout;
    QString EditInfoRb;
    QString EditInputFile;
    bool CheckBoxRB4700 = false;
    bool CheckBoxReleaseFile = false;
    bool CheckBoxPrinterEnable = false;
    QString EditEsciResponse;

    // ---- "Banka" ----
    QString EditBankIban;
    QString EditBankVs;
    QString EditBankSs;
    QString EditBankKs;
    QString EditBankMsg;
    QString EditBankOwner;
    QString EditBankMena;
    int ComboBoxPayMe = -1; // "verzia 1.x", "verzia 2.0"

    // ---- "Display" ----
    bool CheckBoxDisplayEnable = false;
    QStringList ComboBoxDspPortItems;
    QString ComboBoxDspPort; // editable: a port that is not listed stays as the box's text
    QString ComboBoxDspBaud = QStringLiteral("9600");
    int ComboBoxBrightness = -1; // "20%", "40%", "60%", "100%"
    QString ComboBoxDspBaudNew = QStringLiteral("115200");
    QString EditDspHead;
    QString EditBodyLine1;
    QString EditBodyLine2;
    QString EditDspFooter;
    bool CheckBoxScroll = false;
    QString EditCelkom;
    int ComboBoxColor = -1; // the area: "Header", "Body", "Footer"
    int ColorBoxText = 0;   // the colours selected, as [PD500] holds them (0xRRGGBB)
    int ColorBoxBkg = 0;
    int EditColorText = 0; // number boxes over the whole int range
    int EditColorBkg = 0;
    std::array<bool, 10> CheckListBoxPict{};
    int cbbPicture = 0; // "1. Picture" .. "10. Picture", "Logo Head ", "Logo Start", "File"
    QString EditPicture;
    int EditTimeStandby = 0;  // 0..255
    int EditTimeRotation = 0; // 0..255
    bool CheckBoxShowQrWindow = false;
    int NumberBoxLeft = 0;
    int NumberBoxTop = 0;
    int NumberBoxWidth = 400;         // 400..800
    int NumberBoxHeigh = 200;         // 200..600
    int NumberBoxDisplay = 0;         // 0..5
    QStringList ComboBoxDisplayItems; // one per monitor: "<number> - <width> x <height>"
    int ComboBoxDisplay = -1;

    // ---- "Miravo" ----
    int rgPayments = -1; // "X", "P1" .. "P8"
    bool CheckBoxQrCode = true;
    bool CheckBoxProdukcne = false;
    bool CheckBoxPrinter = false;
    int rgPrinter = 0; // "Externá", "eKasa"
    QStringList ComboBoxPrinterPortItems;
    QString ComboBoxPrinterPort; // editable, as ComboBoxDspPort
    bool CheckBoxPrintOnIp = false;
    QString EditQrPrnIp;
    int EditQrPrnPort = 0; // 0..65000
    bool CheckBoxPrintOnLZ = false;
    QString EditQrPrnFile;
    bool CheckBoxPotvrdenka = false;
    QString EditAuthSrv;
    QString EditAuthConnTimeout;
    QString EditAuthReadTimeout;
    QString EditPassword;
    QString EditCertPath;
    QString EditNopSrv;
    QString EditNopPort;
    QString EditNopConnTimeout;
    QString EditNopReadTimeout;
    QString EditNopPingTimeout;
    int cbbLogger = -1; // "NONE", "FATAL", "ERROR", "WARNING", "INFO", "DEBUG"
    QString EditNopBankTimeout;
    bool CheckBoxMqttClose = false;
    bool CheckBoxGenId = false;
    QString EditReconnectTimeout;
    QString EditKeepTimeout;
};

// Where a control sits: its panel and, where the panel has a page control, its page (-1: none).
// The window opens the panel, selects the page and focuses the control by its object name.
struct ControlPlace {
    QString control; // object name
    SettingsPanel panel;
    int page;
};

// A field whose text cannot be stored: the window shows `message` and focuses the control.
struct FieldProblem {
    ControlPlace place;
    QString message; // names the field
};
