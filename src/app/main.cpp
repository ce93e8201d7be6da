// Lumira: payment middleware beside the cash register. The program lives in the tray: it builds
// its main window and the hub, refuses to run twice, and runs the event loop until the end
// command or a signal ends it.
#include "Utils/dmMiravo.h"
#include "common/DebugLog.h"
#include "displays/CustomerDisplayDevices.h"
#include "exchange/RequestPoller.h"
#include "hub/InstallationSettings.h"
#include "hub/UnitDM.h"
#include "platform/Clock.h"
#include "platform/ExeDir.h"
#include "platform/FileDialog.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/TaskDialog.h"
#include "platform/TrayStatus.h"
#include "platform/qt/EnterPressesButton.h"
#include "platform/qt/FocusReturnsToButton.h"
#include "platform/qt/QtEventPump.h"
#include "platform/qt/QtFileDialog.h"
#include "platform/qt/QtMessageBox.h"
#include "platform/qt/QtTranslation.h"
#include "platform/qt/SignalPipe.h"
#include "platform/qt/SingleInstance.h"
#include "printing/DocumentHandOver.h"
#include "qrui/windows/FormDisplay.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"
#include "shell/ManualLink.h"
#include "shell/ShellLifecycle.h"
#include "shell/windows/payMain.h"

#include <QApplication>

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace {

// Runs its action when it goes out of scope.
class ScopeExit {
public:
    explicit ScopeExit(std::function<void()> action) : action_(std::move(action)) {}
    ~ScopeExit() { action_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    std::function<void()> action_;
};

// The services the windows provide, installed for the program's lifetime.
struct UiServices {
    QtMessageBox boxes;
    QtTaskDialog taskDialogs;
    QtEventPump pump;
    QtFileDialog fileDialogs;
    UiServices() {
        setMessageBoxService(&boxes);
        setTaskDialogService(&taskDialogs);
        setEventPump(&pump);
        setFileDialogService(&fileDialogs);
    }
    ~UiServices() {
        setFileDialogService(nullptr);
        setEventPump(nullptr);
        setTaskDialogService(nullptr);
        setMessageBoxService(nullptr);
    }
};

int run(QApplication& app) {
    const std::filesystem::path exeDir = executableDir();
    const QString fileName = QString::fromStdString(executablePath().filename().string());

    // Read once, before either ini file is loaded: both modules take their built-in secrets
    // from here.
    const InstallationSettings installation = readInstallationSettings(exeDir);
    for (const auto& problem : installation.problems) {
        std::fprintf(stderr, "installation settings: %s\n", problem.c_str());
    }

    // Windows and modules in their creation order; destroyed in reverse on every way out (an
    // error while starting included): the windows that refer to the modules go before them.
    auto formMain = std::make_unique<TFormMain>();
    formMain->manualUrl = manualUrl(installation);
    setTrayStatusService(formMain.get());
    std::unique_ptr<TDMQ> dmq;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<DocumentHandOver> handOver;
    std::unique_ptr<CustomerDisplayDevices> displays;
    const ScopeExit teardown([&] {
        formMain->poll().setTickHandler(nullptr);
        if (dmq) {
            dmq->setCustomerDisplays(nullptr);
        }
        displays.reset();
        formMain->detachHub();
        formMain->setDocumentHandOver(nullptr);
        handOver.reset();
        dm.reset();
        dmq.reset();
        setTrayStatusService(nullptr);
    });

    // The QR-service module first: it reads miravo.ini and loads the client certificate.
    dmq = std::make_unique<TDMQ>(exeDir, systemClock(), installation);
    dm = std::make_unique<TDM>(exeDir, systemClock(), installation);
    formMain->setPrinterCheck([&dm] { return dm && dm->checkPrinter(false, false); });
    handOver = std::make_unique<DocumentHandOver>(*dm, systemClock(), systemFiles());
    formMain->setDocumentHandOver(handOver.get());
    formMain->attachHub(*dm, dmq->config(), *handOver, executablePath());
    formMain->attachQrWindows(*dmq);
    formMain->attachSettings(*dmq);
    // The customer displays (the display window and the pole display's worker) go to the QR
    // module.
    displays = std::make_unique<CustomerDisplayDevices>(dmq->config(), formMain->customerDisplay(),
                                                        dmq->paymentAnswered, systemClock());
    dmq->setCustomerDisplays(displays.get());

    // A running copy is looked for once everything exists; this copy then claims the name, just
    // before its event loop starts (a copy still starting is not found).
    SingleInstance instance(fileName);
    auto refuse = [&] {
        messageBoxService().show(nullptr, fileName, singleInstanceText, singleInstanceFlags);
        return 0;
    };
    if (instance.anotherCopyRuns()) {
        return refuse();
    }

    const SingleInstance::Listen listening = instance.listen();
    if (listening == SingleInstance::Listen::anotherCopy) {
        return refuse();
    }
    if (listening == SingleInstance::Listen::failed) {
        // Better two copies than none at the counter: run, and say why the guard is off.
        writeLog("Single-instance guard not available: " +
                     codepage::qStringToAnsi(instance.errorString()),
                 HeaderConstants::LOG_ERROR);
    }

    // The request poller runs on the main window's timer from the start-up sequence on.
    RequestPoller poller(*dm, systemClock(), systemFiles(), *formMain, formMain->poll());
    formMain->poll().setTickHandler([&poller] { poller.timerFileTimer(); });

    SignalPipe signalPipe;
    QObject::connect(&signalPipe, &SignalPipe::received, &app,
                     [&dm] { requestQuit(dm.get(), [] { QCoreApplication::quit(); }); });

    formMain->showTrayIcon();
    formMain->startStartTimer();
    app.exec();

    formMain->closeApplication();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The program reads no command-line arguments, and Qt gets none to read either.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumira"));
    QApplication::setQuitOnLastWindowClosed(false);
    if (!installQtSlovakTexts(app)) {
        std::fprintf(stderr,
                     "Qt's Slovak translation is not installed: Qt's own texts stay English\n");
    }
    installEnterPressesButton(app);
    installFocusReturnsToButton(app);
    UiServices services;

    QString failure;
    try {
        return run(app);
    } catch (const Exception& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
    }
    messageBoxService().show(nullptr, QStringLiteral("Lumira"), failure, MB_OK | MB_ICONERROR);
    // A program that could not start must not look like one that ended normally.
    return 1;
}
