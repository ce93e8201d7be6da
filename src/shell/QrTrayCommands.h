#pragma once
// The QR service's commands of the tray menu that are no window: the availability check of the
// service's two servers and the refund-request slip of the current QR payment. The main window
// forwards the clicks of getStsAuthSrv1 and ZiadostVrateniePlatby here.
//
// Each command disables its own item while it runs (the server check runs the event pump while
// it waits for the broker, so the menu stays live). Main thread only.
class OperationLock;
class QrSlipPrinter;
class TDMQ;
class TrayWindows;

// The caption of the server check's boxes.
extern const char* const serverStatusCaption; // "Dostupnosť serverov."

class QrTrayCommands {
public:
    // `operations` is the hub's one-operation lock (a slip to the print manager uses its link).
    QrTrayCommands(TDMQ& qr, QrSlipPrinter& slips, TrayWindows& windows, OperationLock& operations);

    // "Overenie dostupnosti serverov": the broker's and the REST API's availability in one box,
    // its icon decided by the API alone. While the QR flow waits for a payment, an identifier or
    // the re-check of a payment, the check does not run: it would connect or close the very
    // session the wait listens on. A box says so instead.
    void getStsAuthSrv1Click();

    // "Tlač žiadosti o vrátenie platby": the refund-request slip of the current QR payment in
    // the layout [QR_CODE] chooses (direct with PRNDIRECT, else the print-manager frame with
    // PRNFILE or PRNIP), printed on the QR slip target. No layout, or a payment without an
    // identifier: nothing is printed and nothing shown. Holds the one-operation guard while it
    // prints (a TCP target borrows the print manager's link); a guard held elsewhere shows the
    // busy box.
    void ZiadostVrateniePlatbyClick();

private:
    TDMQ& qr_;
    QrSlipPrinter& slips_;
    TrayWindows& windows_;
    OperationLock& operations_;
};
