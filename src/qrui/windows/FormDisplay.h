#pragma once
// The on-screen customer display: a frameless window that stays above the others, on the monitor
// that faces the customer, and never takes the keyboard (it is shown without being activated and
// accepts no focus). It shows a coloured header, the QR code of the payment link with two
// large text lines beside it and a footer, or two text lines alone, and closes itself after the
// time of the display. Created with the other windows and kept for the whole run; closing only
// hides it.
//
// The window presents: what a display puts into it, where it goes, how large its lines are drawn
// and when it closes are decided in displays/DisplayForm.h. The QR payment side drives it through
// CustomerDisplayWindow (displays/CustomerDisplayDevices.h). Main thread only.
#include "displays/CustomerDisplayDispatch.h"
#include "displays/DisplayForm.h"

#include <QImage>
#include <QWidget>

class Clock;
struct QrConfig;
class QLabel;
class QPushButton;
class QTimer;

class TFormDisplay final : public QWidget, public CustomerDisplayWindow {
public:
    // `clock` times the close timer.
    // `config`'s [DSPSCREEN] settings place the window.
    TFormDisplay(const QrConfig& config, Clock& clock, QWidget* parent = nullptr);
    ~TFormDisplay() override;

    // ---- CustomerDisplayWindow ----

    void closeWindow() override { close(); }
    // ShowData: fills the window without showing it.
    void showData(const std::string& top, const std::string& bottom, const std::string& qrText,
                  const std::string& line1, const std::string& line2, bool leftAligned,
                  int closeAfterMs) override;
    // FormShow: places and sizes the window by [DSPSCREEN], fits both lines' fonts, shows it in
    // front of the other windows without activating it and starts the close timer.
    void showWindow() override;
    void startCloseTimer() override;

    // The largest font at which the label's caption fits into half the panel (see fitLabelFont);
    // the label keeps its size and font when its caption is empty.
    void FitLabelFont(QLabel* label, QWidget* panel);

    bool closeTimerRunning() const { return closeTimer_.running(); }

    // The controls.
    QLabel* panelTop = nullptr;
    QLabel* panelBottom = nullptr;
    QWidget* panelCenter = nullptr;
    QLabel* labelLine1 = nullptr;
    QLabel* labelLine2 = nullptr;
    QLabel* imgQr = nullptr;
    QWidget* panelQr = nullptr;
    QPushButton* ButtonClose = nullptr;
    QWidget* panel_Text = nullptr;
    QTimer* TimerClose = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override; // FormClose
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate();
    void TimerCloseTimer();
    void ButtonCloseClick() { close(); }
    // Puts the content's texts, alignment and QR picture into the controls.
    void presentContent();
    // Lays the panels out in the window as the display's design aligns them.
    void placePanels();
    // The QR picture scaled into imgQr, whole modules where the room allows.
    void placeQrPicture();

    const QrConfig& config_;
    Clock& clock_;
    DisplayContent content_;
    DisplayCloseTimer closeTimer_;
    QImage qrImage_; // one pixel per module
};
