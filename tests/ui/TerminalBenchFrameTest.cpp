// The terminal test bench's "Send (TRANS)" page on the real settings frame, over a hub aimed at
// the fake PRSK05 terminal: the page as the window builds it, and every operation sent as the
// page stands.
#include "settings/windows/globalPay.h"

#include "Utils/dmMiravo.h"
#include "hub/Qrconfig.h"
#include "settings/TdmqSettingsStore.h"
#include "terminals/prsk05/Prsk05Fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <memory>

namespace {

using prsk05test::Step;

class TerminalBenchFrame : public prsk05test::Prsk05 {
protected:
    // The frame is built on the store and the store on the module, so they are created in that
    // order and the destructor releases them in reverse.
    TerminalBenchFrame() {
        module = std::make_unique<TDMQ>(dir.path(), clock, InstallationSettings{});
        store = std::make_unique<TdmqSettingsStore>(*module);
        frame = std::make_unique<TFrameGlobalPay>(hub, *store);
        frame->resize(900, 700);
        frame->show();
    }
    ~TerminalBenchFrame() override {
        frame.reset();
        store.reset();
        module.reset();
    }

    // Finds a control by its object name anywhere in the frame. EXPECT is used because ASSERT
    // can't be used in a function that returns a value; the failure names the missing control.
    template <class W = QWidget> W* control(const char* name) const {
        W* w = frame->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString text(const char* name) const { return control<QLineEdit>(name)->text(); }

    // The operator opens the terminal panel's "Send (TRANS)" page.
    void openSendPage() const {
        frame->panels[static_cast<std::size_t>(SettingsPanel::terminal)]->setExpanded(true);
        control<QTabWidget>("pgcConfig")->setCurrentIndex(tsSend);
    }

    std::unique_ptr<TDMQ> module;
    std::unique_ptr<TdmqSettingsStore> store;
    std::unique_ptr<TFrameGlobalPay> frame;
};

TEST_F(TerminalBenchFrame, TheSendPageStartsWithItsDesignValues) {
    openSendPage();
    EXPECT_EQ(control<QComboBox>("ComboBoxTrans")->currentText(), "Subtotal");
    EXPECT_EQ(text("EditVarSymbol"), "VS2023090001");
    EXPECT_EQ(text("EditTransId"), "0");
    EXPECT_EQ(text("EditAmount"), "0.00");
    EXPECT_EQ(text("EditCash"), "0.00");
    EXPECT_EQ(text("EditMeal"), "0.00");
    EXPECT_EQ(text("EditLastInfo"), "0");
    EXPECT_EQ(text("EditSendData"), "TRANS");

    // Loading the settings leaves the operator's inputs as they are.
    frame->loadSettings();
    // These are the same values as before the load, so settings that spill into the operator's
    // fields show up here.
    EXPECT_EQ(text("EditAmount"), "0.00");
    EXPECT_EQ(text("EditVarSymbol"), "VS2023090001");
    EXPECT_EQ(text("EditLastInfo"), "0");
}

TEST_F(TerminalBenchFrame, EveryOperationReachesTheTerminalAsThePageStands) {
    frame->loadSettings();
    // One row per operation, with one class letter for each frame it sends, in order. "Reversal
    // Last" sends two, 'D' and then 'C', so two answers are scripted and the frame count must grow
    // by two. The letter after \x1c ends the hex escape because neither 's' nor 'M' is a hex
    // digit.
    const struct {
        const char* item;
        std::vector<char> classes; // the request frames' class letters
        const char* field;         // a field the page's values put into the last frame
    } cases[] = {
        {"Subtotal", {'t'}, ""},
        {"Closure", {'T'}, ""},
        {"Resend Info", {'D'}, ""},
        {"Purchase", {'S'}, "\x1csVS2023090001"},
        {"Withdrawal", {'M'}, "\x1csVS2023090001"},
        {"Purchase with Cash Back", {'B'}, "\x1csVS2023090001"},
        {"Reversal Last", {'D', 'C'}, ""},
        {"Cancelation", {'C'}, ""},
        {"Refund", {'R'}, ""},
        {"Get Trans Data", {'D'}, "\x1cM0"},
        {"Get Trans Count", {'N'}, ""},
    };
    auto* operation = control<QComboBox>("ComboBoxTrans");
    // An operation added to the combo box without a row in the table fails here, so none goes
    // untested.
    ASSERT_EQ(operation->count(), static_cast<int>(std::size(cases)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // Sending switches to the output tab, as checked at the end of each round, so the page is
        // opened again every time.
        openSendPage();
        operation->setCurrentIndex(operation->findText(QString::fromLatin1(c.item)));
        // findText gives -1 for an unknown text, which would clear the selection; the test stops
        // here before anything is sent.
        ASSERT_EQ(operation->currentText(), c.item);
        script(std::vector<Step>(c.classes.size(), Step{.answer = "0"}));
        // The fake terminal keeps the frames of earlier rounds, so this round's frames start at
        // this index.
        const std::size_t before = terminal.frames().size();
        control<QPushButton>("ButtonSend")->click();

        // The message after << is evaluated only when the check fails, so front() is never called
        // on an empty list.
        EXPECT_TRUE(boxes.shown().empty()) << boxes.shown().front().text.toStdString();
        const std::vector<std::string> frames = terminal.frames();
        ASSERT_EQ(frames.size(), before + c.classes.size());
        for (std::size_t i = 0; i < c.classes.size(); ++i) {
            // The class letter is the second character of a frame, at index 1.
            EXPECT_EQ(frames[before + i].at(1), c.classes[i]) << frames[before + i];
        }
        EXPECT_NE(frames.back().find(c.field), std::string::npos) << frames.back();
        EXPECT_EQ(control<QTabWidget>("pgcConfig")->currentIndex(), tsOutput);
        // The connection must be closed before the next round scripts its answers.
        ASSERT_TRUE(terminal.waitUntilClosed());
    }
}

} // namespace
