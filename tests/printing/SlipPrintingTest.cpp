/*
 * Drives QrSlipPrinter against a TCP printer, a serial port and the slip file shared with a cash
 * register, and checks the bytes delivered, the results and the message boxes. The file tests run
 * on the hub's fake clock: pauses are recorded as sleeps, and a scripted register takes the file
 * between them, so long waits can be checked to the millisecond. The fixture holds the shared
 * configuration, payment, poller and event list. After TCP prints the tests also check that the
 * hub's print-manager link, which is aimed at the printer for the slip, points back at its own
 * host and port.
 */
#include "printing/SlipPrinting.h"

#include "fakes/LoopbackServer.h"
#include "hub/HubFixture.h"
#include "hub/Qrconfig.h"
#include "platform/Files.h"
#include "printing/SamplePayment.h"
#include "shared/CodePage.h"
#include "support/ScriptedMessageBox.h"
#include "support/SocatPty.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The request poller's timer, recording every change.
class RecordingPoller final : public PollTimer {
public:
    bool pollEnabled() const override { return enabled; }
    // Records the value even when it equals the current one, so restoring a poller that was off
    // shows up as a second false.
    void setPollEnabled(bool on) override {
        enabled = on;
        changes.push_back(on);
    }
    bool enabled = true;
    std::vector<bool> changes;
};

// A serial port that records what happens to it into a shared list of events.
class FakeSerialPort final : public SerialPort {
public:
    // Keeps a reference only, so the event list has to outlive the port. Sharing the list with the
    // box recorder puts port events and boxes into one order.
    explicit FakeSerialPort(std::vector<std::string>& events) : events_(events) {}
    void open(const std::string& device, const SerialPortSettings& s) override {
        events_.push_back("open " + device);
        settings = s;
        // An empty device name leaves the port closed without an error, which is the case where
        // the printer goes on to its file target.
        open_ = !device.empty();
    }
    bool isOpen() const override { return open_; }
    void write(const std::string& bytes) override {
        // Logged before failure runs, so a write that raises still appears in the events, while
        // its bytes are not added to written.
        events_.push_back("write");
        if (failure) {
            failure();
        }
        written += bytes;
    }
    void close() noexcept override {
        // Closing a port that isn't open leaves no event, so a repeated close can't upset the
        // expected list.
        if (open_) {
            events_.push_back("close");
        }
        open_ = false;
    }

    SerialPortSettings settings;
    std::function<void()> failure;
    std::string written;

private:
    std::vector<std::string>& events_;
    bool open_ = false;
};

// The cash register's side of the slip file: at set moments of the hub's fake clock it takes
// whatever FILE holds (reads and deletes it). The moments are counted from its creation; what
// is due runs before each file operation of the code under test, which only looks at the file
// between its pauses.
class ScriptedRegister final : public PosixFiles {
public:
    ScriptedRegister(const FakeClock& clock, std::filesystem::path file)
        : clock_(clock), file_(std::move(file)), start_(clock.tickMs()) {}

    void takeAt(std::int64_t ms) { moments_.push_back(ms); }
    // A register that looks for the file every `period` ms.
    void takeEvery(std::int64_t period) { period_ = period; }

    // The register acts before the real call, so the status returned here already reflects a file
    // it has just taken. moveRegular works the same way, so a slip that is due to go can't block
    // the move.
    FileInfo lstat(const std::filesystem::path& path) override {
        catchUp();
        return PosixFiles::lstat(path);
    }
    bool moveRegular(const std::filesystem::path& source, const std::filesystem::path& target,
                     std::string& error) override {
        catchUp();
        return PosixFiles::moveRegular(source, target, error);
    }

    std::vector<std::string> taken;

private:
    // Works out whether a take is due and does at most one. Moments that passed during the same
    // pause are used up together, and a moment that finds no file is spent too, not kept for the
    // next slip.
    void catchUp() {
        const std::int64_t now = clock_.tickMs() - start_;
        bool due = false;
        for (auto it = moments_.begin(); it != moments_.end();) {
            if (*it <= now) {
                due = true;
                it = moments_.erase(it);
            } else {
                ++it;
            }
        }
        // Counts whole periods since the start. With a period of 300, a call at 200 gives 0 and
        // takes nothing, one at 700 gives 2 and takes once, and one at 800 still gives 2.
        // lastPeriod_ jumps to the present value, so skipped periods are not made up.
        if (period_ > 0 && now / period_ > lastPeriod_) {
            lastPeriod_ = now / period_;
            due = true;
        }
        if (due && std::filesystem::exists(file_)) {
            taken.push_back(readFileBytes(file_));
            std::filesystem::remove(file_);
        }
    }

    const FakeClock& clock_;
    std::filesystem::path file_;
    std::int64_t start_;
    std::vector<std::int64_t> moments_;
    std::int64_t period_ = 0;
    std::int64_t lastPeriod_ = 0;
};

// A file system on which every write raises.
class RaisingFiles final : public PosixFiles {
public:
    // Raises where the interface also has a bool result and an error text, so the tests reach the
    // exception path.
    bool writeFile(const std::filesystem::path&, const std::string&, std::string&) override {
        throw std::runtime_error("disk gone");
    }
};

std::int64_t total(const std::vector<std::int64_t>& sleeps) {
    // The 64-bit start value fixes the type of the sum; with a plain 0 it would be added up in
    // int.
    return std::accumulate(sleeps.begin(), sleeps.end(), std::int64_t{0});
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

class SlipPrinting : public HubFixture {
protected:
    SlipPrinting() {
        config.qrCode.printOnPrn = true;
        config.qrCode.file = "blocek.txt";
        // The print manager lives elsewhere; QR slips must leave it there.
        makeHub("[program]\ndebug=1\n[RB4700]\nhost=127.0.0.2\nport=4711\nconnectTimeout=3000\n"
                "readTimeout=4000\n[timeouts]\nread=5000\ninfo=6000\n");
    }

    QrSlipPrinter printerWith(Files& fileSystem, SerialPort& port) {
        return QrSlipPrinter(*hub, config, fileSystem, port, poller, dir.path());
    }
    // text works both ways: empty asks for the to-pay slip, which is built and handed back in it,
    // while a filled one is printed as the caller's own slip.
    bool print(Files& fileSystem, SerialPort& port, std::string& text) {
        return printerWith(fileSystem, port).printToFile(payment, text, "", 12.3);
    }
    bool printToPay(Files& fileSystem) {
        std::string text;
        return print(fileSystem, fakePort, text);
    }

    // Turns the TCP printer on in every case. direct picks the layout, and file adds the slip
    // file, which in the frame layout is tried before the printer.
    void aimAt(std::uint16_t port, bool direct, bool file = false) {
        config.qrCode.prnDirect = direct;
        config.qrCode.prnIp = true;
        config.qrCode.prnFile = file;
        config.qrCode.ipHost = "127.0.0.1";
        config.qrCode.ipPort = port;
    }

    // The print-manager link and the configuration point at the print manager again, and a
    // settings save keeps its address.
    void expectAimedBack() {
        EXPECT_EQ(hub->config().pmHost, "127.0.0.2");
        EXPECT_EQ(hub->config().pmPort, 4711);
        const LinkSettings& link = hub->printManagerLinkSettings();
        EXPECT_EQ(link.host, "127.0.0.2");
        EXPECT_EQ(link.port, 4711);
        EXPECT_EQ(link.connectTimeout, 3000);
        EXPECT_EQ(link.readTimeout, 4000);
        EXPECT_EQ(hub->config().info, 6000);
        EXPECT_FALSE(hub->pmConnected);
        // The save is a check of its own, since an address wrongly kept in the hub's configuration
        // would outlast the print in the ini file. A failing ASSERT leaves only this helper; the
        // calling test goes on.
        ASSERT_TRUE(hub->saveConfig(dir.path().string() + "/"));
        const std::string saved = readFileBytes(dir / "config_pay.ini");
        const auto section = saved.find("[RB4700]");
        ASSERT_NE(section, std::string::npos);
        // Cuts out the [RB4700] section alone, so a host or port of another section can't satisfy
        // the checks. If no section follows, find gives npos and substr runs to the end of the
        // text.
        const std::string rb = saved.substr(section, saved.find('[', section + 1) - section);
        EXPECT_NE(rb.find("host=127.0.0.2"), std::string::npos) << rb;
        EXPECT_NE(rb.find("port=4711"), std::string::npos) << rb;
    }

    void expectBox(const char* caption, const char* text) {
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(utf8(boxes.shown()[0].caption), caption);
        EXPECT_EQ(utf8(boxes.shown()[0].text), text);
        EXPECT_EQ(boxes.shown()[0].flags, 0x40030u);
    }

    std::filesystem::path slipFile() const { return dir / "blocek.txt"; }

    // Nothing but the expected files in the program's folder (no temporary slip left behind).
    void expectNoTemporaryFile() const {
        // The slip file itself has no dot in front of blocek, so it doesn't match; a leftover with
        // .blocek in its name does.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            EXPECT_EQ(entry.path().filename().string().find(".blocek"), std::string::npos)
                << entry.path();
        }
    }

    QrConfig config;
    QrSlipPayment payment = samplePayment();
    RecordingPoller poller;
    std::vector<std::string> events;
    FakeSerialPort fakePort{events};
    PosixFiles files;
    ScriptedMessageBox boxes;
};

// ---- No printing ----

TEST_F(SlipPrinting, NothingIsPrintedWithSlipsOffOrWithoutATarget) {
    // Nothing listens on this port, so an attempt to print there would bring up the TCP box. The
    // empty box list at the end therefore also shows that no connection was tried.
    ClosedPort closed;
    aimAt(closed.port(), true, true);
    config.qrCode.printOnPrn = false;
    std::string text;
    EXPECT_TRUE(print(files, fakePort, text)) << "slips off: true";
    EXPECT_EQ(text, "") << "not even built";

    config.qrCode.printOnPrn = true;
    // ticket governs the result slip separately: with it off printQrResult does nothing, although
    // printing is on and targets are set.
    config.qrCode.ticket = false;
    printerWith(files, fakePort).printQrResult(payment, 1, true);

    config.qrCode.prnDirect = config.qrCode.prnIp = config.qrCode.prnFile = false;
    // Slips switched off count as success, a missing target as failure, so the caller can tell the
    // two apart.
    EXPECT_FALSE(print(files, fakePort, text)) << "no target: false";
    config.qrCode.ticket = true; // the frame slip is built and finds no target either
    printerWith(files, fakePort).printQrResult(payment, 1, true);

    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_FALSE(std::filesystem::exists(slipFile()));
}

// ---- TCP printer ----

TEST_F(SlipPrinting, DirectTcpPrinterGetsBothSlipsAndTheLinkIsAimedBack) {
    LoopbackServer printer([](LoopbackConnection& c) { c.receiveUntilClosed(); }, 2);
    aimAt(printer.port(), true);
    config.qrCode.ticket = true;
    payment.paymentState = -1501;
    payment.errorText = "Notifikacny server neodpoveda,\r\n alebo nie su dostupne data.";

    std::string text;
    EXPECT_TRUE(print(files, fakePort, text));
    EXPECT_EQ(text, buildQrToPaySlipDirect(payment, 12.3));
    // Checked after each print, because the second one aims the link at the printer again and
    // could hide a link that was left there.
    expectAimedBack();
    printerWith(files, fakePort).printQrResult(payment, 12.3, false);

    // One comparison covers both prints: the result slip must follow the to-pay slip with no byte
    // between them or after.
    EXPECT_EQ(printer.received(), text + buildQrResultSlipDirect(payment, 12.3, false));
    expectAimedBack();
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(SlipPrinting, RefusedTcpPrinterShowsTheTcpBox) {
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct" : "fall-back");
        // A recorder for this round alone, so that exactly one box can be counted for each layout.
        ScriptedMessageBox local;
        ClosedPort closed;
        aimAt(closed.port(), direct);
        EXPECT_FALSE(printToPay(files));
        ASSERT_EQ(local.shown().size(), 1u);
        EXPECT_EQ(utf8(local.shown()[0].caption), "Chyba TCP-IP tlačiarne");
        EXPECT_EQ(utf8(local.shown()[0].text),
                  "- tlačiareň je vypnutá\r\n- tlačiareň má inú IP adresu");
        EXPECT_EQ(local.shown()[0].flags, 0x40030u);
        expectAimedBack();
    }
}

TEST_F(SlipPrinting, FallBackFailureReachesTheCallerAndTheLinkIsStillAimedBack) {
    // Takes the slip and the QR document, then hangs up instead of answering.
    LoopbackServer printer([](LoopbackConnection& c) {
        c.receive(1);
        c.close();
    });
    aimAt(printer.port(), false);
    // The connection was accepted here, so this is not the refused case with its box and false
    // result: the error leaves the call as TcpError, and the link has to be restored on the way
    // out.
    EXPECT_THROW(printToPay(files), TcpError);
    expectAimedBack();
}

// ---- Serial printer ----

TEST_F(SlipPrinting, SerialPrinterGetsBothSlipsByteForByte) {
    ensureCoreApplication();
    SocatPty pty(dir.path());
    SystemSerialPort port;
    config.qrCode.prnDirect = true;
    config.qrCode.prnPort = pty.device();
    config.qrCode.ticket = true;

    std::string text;
    ASSERT_TRUE(print(files, port, text));
    // Reads exactly as many bytes as the slip has. A surplus byte would stay in the line and shift
    // the result slip read below, or turn up in drainPeer.
    EXPECT_EQ(pty.readPeer(text.size()), text);
    EXPECT_FALSE(port.isOpen());

    // The result slip carries zero bytes (ESC ! 0): they pass as well.
    printerWith(files, port).printQrResult(payment, 12.3, true);
    const std::string result = buildQrResultSlipDirect(payment, 12.3, true);
    EXPECT_EQ(pty.readPeer(result.size()), result);
    EXPECT_EQ(pty.drainPeer(), "");
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_FALSE(std::filesystem::exists(slipFile()));
}

TEST_F(SlipPrinting, MissingOrHeldSerialPortShowsThePortBox) {
    ensureCoreApplication();
    SocatPty pty(dir.path());
    SystemSerialPort holder; // another program holds the printer's port
    // Stays open through both rounds, so the second device exists and still can't be opened, while
    // the first doesn't exist at all. Both must end in the same box.
    holder.open(pty.device(), slipPrinterSerialSettings());
    ASSERT_TRUE(holder.isOpen());
    const std::string missing = (dir / "ttyMissing").string();

    for (const std::string& device : {missing, pty.device()}) {
        SCOPED_TRACE(device);
        ScriptedMessageBox local;
        SystemSerialPort port;
        config.qrCode.prnDirect = true;
        config.qrCode.prnFile = true; // an error is no reason to go to the file
        config.qrCode.prnPort = device;
        std::string text;
        EXPECT_FALSE(print(files, port, text));
        EXPECT_FALSE(port.isOpen());
        ASSERT_EQ(local.shown().size(), 1u);
        EXPECT_EQ(utf8(local.shown()[0].caption), "Chyba sérioveho portu");
        EXPECT_EQ(utf8(local.shown()[0].text),
                  "Sériový port " + device + " neexistuje alebo je držaný inou aplikáciou.");
        EXPECT_EQ(local.shown()[0].flags, 0x40030u);
    }
    EXPECT_FALSE(std::filesystem::exists(slipFile()));
}

// Records, at each box, whether the port was still open.
class PortWatchingBox final : public MessageBoxService {
public:
    // Registers itself in the last initialiser, when events_ and port_ are already set, and keeps
    // the former service for the destructor to put back. Watchers must therefore end in the
    // reverse order of their creation.
    PortWatchingBox(std::vector<std::string>& events, const SerialPort& port)
        : events_(events), port_(port), previous_(setMessageBoxService(this)) {}
    ~PortWatchingBox() override { setMessageBoxService(previous_); }
    int show(void*, const QString& caption, const QString& text, unsigned) override {
        // The prefix depends on the port's state at this very moment, so a box shown too early
        // changes the text and fails the comparison of events.
        events_.push_back(std::string(port_.isOpen() ? "box with the port open: " : "box: ") +
                          utf8(caption) + " / " + utf8(text));
        return IDOK;
    }

private:
    std::vector<std::string>& events_;
    const SerialPort& port_;
    MessageBoxService* previous_;
};

TEST_F(SlipPrinting, SerialPortIsClosedBeforeAnyBox) {
    config.qrCode.prnDirect = true;
    config.qrCode.prnPort = "ttyS7";
    PortWatchingBox watcher(events, fakePort);

    // A SerialPortError leads to the port box with the device name, the runtime_error further down
    // to a general box with the exception's own text. Either way the call returns false and the
    // port is closed first.
    fakePort.failure = [] {
        throw SerialPortError("write timed out");
    };
    EXPECT_FALSE(printToPay(files));
    fakePort.failure = [] {
        throw std::runtime_error("out of paper");
    };
    EXPECT_FALSE(printToPay(files));

    const std::vector<std::string> expected = {
        "open ttyS7",
        "write",
        "close",
        "box: Chyba sérioveho portu / Sériový port ttyS7 neexistuje alebo je držaný inou "
        "aplikáciou.",
        "open ttyS7",
        "write",
        "close",
        "box: Chyba pri tlači potvrdenky / out of paper"};
    EXPECT_EQ(events, expected);

    const SerialPortSettings& s = fakePort.settings;
    EXPECT_EQ(s.baudRate, 38400);
    EXPECT_FALSE(s.hardwareFlowControl);
    EXPECT_TRUE(s.dtr);
    EXPECT_FALSE(s.rts);
    EXPECT_EQ(s.writeTimeoutPerByte, 250);
    EXPECT_EQ(s.writeTimeoutFixed, 2000);
}

TEST_F(SlipPrinting, SerialPortThatStaysClosedFallsToTheFileOrFails) {
    config.qrCode.prnDirect = true;
    config.qrCode.prnPort = ""; // no port: opening leaves it closed, without an error
    // With no other target there is nothing to fall back on, so the result is false; no box
    // appears, because an empty port name raises no error.
    EXPECT_FALSE(printToPay(files));
    EXPECT_FALSE(std::filesystem::exists(slipFile()));

    config.qrCode.prnFile = true;
    ScriptedRegister cashRegister(clock, slipFile());
    cashRegister.takeEvery(300);
    EXPECT_TRUE(printToPay(cashRegister));
    ASSERT_EQ(cashRegister.taken.size(), 1u);
    EXPECT_EQ(cashRegister.taken[0], buildQrToPaySlipDirect(payment, 12.3))
        << "the direct layout, as built for the port";
    EXPECT_TRUE(boxes.shown().empty());
}

// ---- File target ----

TEST_F(SlipPrinting, FileTargetHandsTheSlipAndThenTheQrDocumentToTheRegister) {
    config.qrCode.prnFile = true;
    ScriptedRegister cashRegister(clock, slipFile());
    cashRegister.takeEvery(300);

    EXPECT_TRUE(printToPay(cashRegister));
    ASSERT_EQ(cashRegister.taken.size(), 1u);
    // A copy, because the frame builder writes the amount into the payment it is given and would
    // make the check on payment.amount below prove nothing.
    QrSlipPayment built = payment;
    EXPECT_EQ(cashRegister.taken[0], buildQrToPaySlipFrame(built, 12.3));
    EXPECT_EQ(payment.amount, 12.3) << "the frame path records the amount";
    EXPECT_EQ(readFileBytes(slipFile()), "\x1br" + payment.qrContent +
                                             "\x1b"
                                             "e");
    // Absent at once; written at the first attempt; taken within the first round; free at once.
    EXPECT_EQ(clock.sleeps, (std::vector<std::int64_t>{200, 500, 500, 500, 2000, 200, 50}));
    // Exactly two changes: polling stops once for the whole exchange, slip and QR document
    // together, and comes back at its end.
    EXPECT_EQ(poller.changes, (std::vector<bool>{false, true}));

    const std::string text = log();
    // The closing bracket in the markers matters: the first one doesn't match the entries numbered
    // 01 and 02, so the positions compared belong to different log entries.
    const auto at = [&text](const std::string& what) {
        return text.find(what);
    };
    ASSERT_NE(at("printToFile(save Text)"), std::string::npos);
    EXPECT_LT(at("printToFile(save Text)"), at("printToFile(save Text 01)"));
    EXPECT_LT(at("printToFile(save Text 01)"), at("printToFile(save Text 02)"));
    EXPECT_LT(at("printToFile(save Text 02)"), at("printToFile(save QR)\x1br" + payment.qrContent));
    EXPECT_EQ(text.find("[ERROR]"), std::string::npos);
    expectNoTemporaryFile();
}

TEST_F(SlipPrinting, WorstCaseTakes33Point15Seconds) {
    config.qrCode.prnFile = true;
    // Starting with the poller off shows that its former state is put back and that it isn't
    // simply switched on, hence the two false entries at the end.
    poller.enabled = false;
    writeFileBytes(slipFile(), "an earlier slip");
    // The wait for the first write can last 29 * 200 + 500 + 29 * 500 = 20800 ms, with the
    // attempts 500 ms apart. A take at 20500 falls between the attempts at 20300 and 20800, so
    // only the last one finds the file free.
    ScriptedRegister cashRegister(clock, slipFile());
    // The earlier slip goes just before the last write attempt, ours just before the last
    // attempt for the QR document.
    cashRegister.takeAt(20500);
    // This is 200 ms before the total of 33150 checked below. Any later and the slip would still
    // be there at the last attempt, and the QR document would be dropped.
    cashRegister.takeAt(32950);

    EXPECT_TRUE(printToPay(cashRegister));
    EXPECT_EQ(total(clock.sleeps), 33150);
    QrSlipPayment built = payment;
    EXPECT_EQ(cashRegister.taken,
              (std::vector<std::string>{"an earlier slip", buildQrToPaySlipFrame(built, 12.3)}));
    EXPECT_EQ(readFileBytes(slipFile()), qrCodeDocument(payment));
    EXPECT_EQ(poller.changes, (std::vector<bool>{false, false}));
}

TEST_F(SlipPrinting, ASlipTheRegisterHasNotTakenIsNeverOverwritten) {
    config.qrCode.prnFile = true;
    for (const bool ownSlip : {false, true}) {
        SCOPED_TRACE(ownSlip ? "caller's slip" : "to-pay slip");
        // Clears what the previous round left. Nobody takes the file in this test, so the old slip
        // would block the new one.
        std::filesystem::remove(slipFile());
        // In the first round the call fills text, in the second it goes in filled; after either,
        // the file must equal it.
        std::string text = ownSlip ? buildQrResultSlipFrame(payment, 1, true) : std::string();
        // The result is true although the second document was given up: it says that the slip was
        // written, not that everything after it was.
        EXPECT_TRUE(print(files, fakePort, text)) << "the slip is out";
        EXPECT_EQ(readFileBytes(slipFile()), text);
        EXPECT_NE(log().find(ownSlip ? "nothing more is written" : "the QR document is dropped"),
                  std::string::npos);
        EXPECT_TRUE(poller.enabled);
    }
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(SlipPrinting, CallersSlipIsFollowedByAnEmptyFile) {
    config.qrCode.prnFile = true;
    config.qrCode.ticket = true;
    payment.paymentState = -1502;
    payment.errorText = "Nepodarilo sa spojit s notifikacnym serverom\r\n- waitMqttAnswer() 0";
    // Pairs each expected slip with the call that prints it. printQrResult builds its slip itself,
    // while printToFile gets one ready made; both must be treated as a caller's slip.
    const std::vector<std::pair<std::string, std::function<void(QrSlipPrinter&)>>> prints = {
        {buildQrResultSlipFrame(payment, 12.3, false),
         [this](QrSlipPrinter& p) {
             p.printQrResult(payment, 12.3, false);
         }},
        {buildRefundRequestSlipFrame(payment),
         [this](QrSlipPrinter& p) {
             std::string text = buildRefundRequestSlipFrame(payment);
             EXPECT_TRUE(p.printToFile(payment, text, "", payment.amount));
         }},
    };
    for (const auto& [slip, printIt] : prints) {
        std::filesystem::remove(slipFile());
        // Made anew in each round, since its periods count from its creation and taken must hold
        // this round's slip alone.
        ScriptedRegister cashRegister(clock, slipFile());
        cashRegister.takeEvery(300);
        QrSlipPrinter printer = printerWith(cashRegister, fakePort);
        printIt(printer);
        EXPECT_EQ(cashRegister.taken, std::vector<std::string>{slip});
        // Existence is asserted first, so that a missing file isn't mistaken for the empty one
        // that ends the exchange.
        ASSERT_TRUE(std::filesystem::exists(slipFile()));
        EXPECT_EQ(readFileBytes(slipFile()), "");
    }
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(SlipPrinting, AnEmptyFileIsFreeOnlyOnceItStayedEmpty) {
    config.qrCode.prnFile = true;
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::vector<std::int64_t> firstSleeps; // up to the first write attempt
    };
    // An empty file costs one more 200 ms round than an absent one, because a single look at it
    // isn't enough. The two 500 ms pauses before the write are the same in both cases.
    const std::vector<Case> cases = {
        {"absent", [] {}, {200, 500, 500}},
        {"empty", [this] { writeFileBytes(slipFile(), ""); }, {200, 200, 500, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(slipFile());
        clock.sleeps.clear();
        c.prepare();
        EXPECT_TRUE(printToPay(files));
        // Guards the iterator range below, which would run past the end if fewer pauses had been
        // recorded.
        ASSERT_GE(clock.sleeps.size(), c.firstSleeps.size());
        EXPECT_EQ(std::vector<std::int64_t>(clock.sleeps.begin(),
                                            clock.sleeps.begin() + c.firstSleeps.size()),
                  c.firstSleeps);
        QrSlipPayment built = payment;
        EXPECT_EQ(readFileBytes(slipFile()), buildQrToPaySlipFrame(built, 12.3));
    }
}

TEST_F(SlipPrinting, FileNeverFreeFailsWithoutABoxOrFallsBackToTcp) {
    config.qrCode.prnFile = true;
    writeFileBytes(slipFile(), "an earlier slip");

    // aimAt hasn't been called yet, so the file is the sole target and giving up on it means
    // false.
    EXPECT_FALSE(printToPay(files));
    EXPECT_EQ(readFileBytes(slipFile()), "an earlier slip");
    EXPECT_NE(log().find("the slip was not written to"), std::string::npos);
    // 5800 + 500 + 14500 = 20800 ms: the longest wait for a free file, the pause after it and the
    // pauses before the write attempts.
    EXPECT_EQ(total(clock.sleeps), 29 * 200 + 500 + 29 * 500);
    EXPECT_TRUE(poller.enabled);
    EXPECT_TRUE(boxes.shown().empty());

    // With PRNIP the slip and then the QR document go to the printer, which answers one byte.
    QrSlipPayment built = payment;
    const std::string slip = buildQrToPaySlipFrame(built, 12.3);
    const std::string qrDocument = qrCodeDocument(payment);
    // Captures slip and qrDocument by reference, so both are declared ahead of the server. It
    // answers once both documents are in; a printer that hangs up without an answer makes the call
    // raise TcpError.
    LoopbackServer printer([&](LoopbackConnection& c) {
        c.receive(slip.size() + qrDocument.size());
        c.send("\x06");
        c.receiveUntilClosed();
    });
    aimAt(printer.port(), false, true);
    clock.sleeps.clear();
    EXPECT_TRUE(printToPay(files));
    EXPECT_EQ(printer.received(), slip + qrDocument);
    EXPECT_EQ(clock.sleeps.back(), 500) << "the pause before the QR document";
    EXPECT_EQ(readFileBytes(slipFile()), "an earlier slip");
    expectAimedBack();
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(SlipPrinting, PollerIsRestoredWhenAWriteRaises) {
    config.qrCode.prnFile = true;
    // No slip file exists here, so the wait for a free file ends normally and the run gets as far
    // as writeFile, where it raises with the poller already off.
    RaisingFiles raising;
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        poller.enabled = enabled;
        // Both rounds share the poller, so without this the second comparison would include the
        // changes of the first.
        poller.changes.clear();
        EXPECT_THROW(printToPay(raising), std::runtime_error);
        EXPECT_EQ(poller.changes, (std::vector<bool>{false, enabled}));
    }
}

} // namespace
