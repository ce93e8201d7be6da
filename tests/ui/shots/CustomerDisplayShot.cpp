// Renders the on-screen customer display as a QR payment shows it, into the picture file named
// by the first argument (scripts/screenshots.sh runs it for the documentation).
#include "displays/CustomerDisplayDevices.h"
#include "hub/Qrconfig.h"
#include "platform/Clock.h"
#include "qrui/windows/FormDisplay.h"
#include "shared/CodePage.h"
#include "shared/Define.h"

#include <QApplication>
#include <QPixmap>

#include <atomic>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s picture.png\n", argv[0]);
        return 2;
    }
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    // The settings' defaults: the window at the top-left corner of the first monitor.
    QrConfig config;
    config.dspScreen.width = 400;
    config.dspScreen.heigh = 270;
    config.dspScreen.showWin = true;
    config.pd500.head = HeaderConstants::qrDefaultHead;
    config.pd500.foot = codepage::utf8To1250("ZOSNÍMAJTE KÓD POMOCOU TELEFÓNU");

    TFormDisplay form(config, systemClock());
    std::atomic<bool> paymentAnswered{false};
    CustomerDisplayDevices displays(config, form, paymentAnswered, systemClock());
    displays.qrDisplay("https://payme.example/2/e/PME?V=1&IBAN=SK3112000000198742637541&AM=12.50"
                       "&CC=EUR&DT=20261217&MSG=Doklad+42&CN=Moja+firma",
                       12.5, config.pd500.celkom, "", 60000, false, false);
    QApplication::processEvents();
    const bool saved = form.grab().save(QString::fromLocal8Bit(argv[1]));
    displays.closeDisplayForm();
    return saved ? 0 : 1;
}
