// The QR status window and the recent-payments window over the QR service's recorded answers
// (the HTTPS fake of its REST API).
#include "qrui/windows/FormAllTrans.h"
#include "qrui/windows/FormQrStatus.h"

#include "Utils/QrServiceFixture.h"
#include "support/FakeClock.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableWidget>
#include <QTest>

namespace {

// Checks two windows against answers the REST fake holds ready. A test prepares the reply for a
// path, builds the window over the module from restModule(), shows it, and reads the fields, grid
// cells or clipboard afterwards. The status window asks the service when its button is pressed,
// the payments window when it is shown, so the reply must be in place before that step. The
// request count of the fake tells whether a key or click really reached the service. Times go in
// as UTC and are expected back as local time, one hour ahead in March and two in June.
class QrStatusWindows : public QrServiceFixture {
protected:
    // Sets up the REST fake before the module is made, and hands the module the fixture's clock.
    // Tests add their answers through rest() afterwards.
    TDMQ& restModule() {
        rest();
        return makeModule(clock);
    }
    // A member rather than a local of restModule(), because the module is used with it long after
    // that method has returned.
    FakeClock clock;
};

// One window goes through a successful lookup and then a failed one, so the second half also
// proves that the results of the first do not linger.
TEST_F(QrStatusWindows, TheStatusWindowLooksUpAPayment) {
    TDMQ& q = restModule();
    rest().answer("/api/v1/getTransactionHistory/QR-1",
                  R"({"transactionId":"QR-1","createdAt":"2025-06-01T05:04:00Z",)"
                  R"("publishedAt":"2025-06-01T05:04:12.250Z"})");
    // Set before the window is made: the box is expected to hold this identifier once the window
    // is up, without typing.
    q.qrId = "QR-1";
    TFormQrStatus window(q);
    EXPECT_EQ(window.windowTitle(), "Kontrola úhrady pomocou QR kódu ");
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    window.show();
    EXPECT_TRUE(window.shown());
    EXPECT_EQ(window.EditQrId->text(), "QR-1");
    EXPECT_EQ(window.PanelStatus->text(), "Možno overiť maximálne 2 hodiny od predaja.");

    window.ButtonGetNop->click();
    // 05:04:00Z in June is 07:04:00 local time; the last three digits are milliseconds, 000 here
    // because the service's text has no fraction.
    EXPECT_EQ(window.lbledtCreated->text(), "01.06.2025 07:04:00-000");
    EXPECT_EQ(window.lbledtValid->text(), "01.06.2025 07:04:12-250");
    // Whole seconds between the two times: 05:04:12.250 less 05:04:00 is 12.25, shown as 12.
    EXPECT_EQ(window.lbledtProcessed->text(), "12");
    EXPECT_EQ(window.PanelStatus->text(), "Platba povrdená");
    // Only the colour is searched for in the style sheet, so its other rules may change without
    // breaking the test; -1 would mean it is absent.
    EXPECT_NE(window.PanelStatus->styleSheet().indexOf("#008000"), -1);
    EXPECT_TRUE(window.ButtonGetNop->isEnabled());

    // Enter in the box only moves the focus on.
    const auto asked = rest().requests().size();
    window.EditQrId->setText("QR-unknown");
    QTest::keyClick(window.EditQrId, Qt::Key_Return);
    EXPECT_EQ(rest().requests().size(), asked);

    // An identifier the service does not know: red, the fields emptied.
    window.ButtonGetNop->click();
    EXPECT_EQ(window.PanelStatus->text(), "Platba nenájdená");
    EXPECT_NE(window.PanelStatus->styleSheet().indexOf("#ff0000"), -1);
    EXPECT_NE(window.PanelStatus->styleSheet().indexOf("12pt"), -1);
    EXPECT_EQ(window.lbledtCreated->text(), "");
    EXPECT_EQ(window.lbledtProcessed->text(), "");
    // Exactly one more than before the Enter key: the key sent nothing, and the red result comes
    // from a lookup that did ask the service.
    EXPECT_EQ(rest().requests().size(), asked + 1);

    window.close();
    EXPECT_FALSE(window.shown());
}

// By keyboard alone: an identifier typed, Enter moves on to the button, a second Enter presses
// it and the lookup runs, once.
TEST_F(QrStatusWindows, KeyboardAloneEnterTwiceLooksUpThePayment) {
    TDMQ& q = restModule();
    rest().answer("/api/v1/getTransactionHistory/QR-7",
                  R"({"transactionId":"QR-7","createdAt":"2025-06-01T05:04:00Z",)"
                  R"("publishedAt":"2025-06-01T05:04:12.250Z"})");
    TFormQrStatus window(q);
    window.show();
    window.activateWindow();
    // Without an active window QApplication::focusWidget() is null, and the focus checks below
    // would have nothing to look at.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_EQ(QApplication::focusWidget(), window.EditQrId);
    const auto asked = rest().requests().size();
    // Sends the key to whichever widget has the focus at that moment, as a keyboard does, so the
    // second Enter reaches the button only if the first one moved the focus there.
    const auto press = [](Qt::Key key) {
        // A failed ASSERT leaves only this lambda, not the test; it keeps keyClick from getting a
        // null widget.
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), key);
    };

    // Selects whatever the box holds, so that the typed identifier replaces it instead of being
    // added to it.
    QTest::keyClick(window.EditQrId, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(window.EditQrId, QStringLiteral("QR-7"));
    press(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), window.ButtonGetNop);
    EXPECT_EQ(rest().requests().size(), asked) << "the first Enter only moves on";
    press(Qt::Key_Return);
    EXPECT_EQ(rest().requests().size(), asked + 1) << "the second Enter looks the payment up";
    EXPECT_EQ(window.PanelStatus->text(), "Platba povrdená");
    EXPECT_EQ(window.lbledtProcessed->text(), "12");
    window.close();
}

// Where a line edit draws its text, as its style gives it: the contents less the text margins
// and the edit's own margin of 2 pixels on each side.
QRect textArea(const QLineEdit& edit) {
    // QLineEdit fills such an option in a protected method, so the same values are put together
    // here from outside.
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = edit.rect();
    // Qt's common style insets the contents by this width; left at 0, the area would come out too
    // wide and cut text could pass.
    option.lineWidth = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit);
    option.state |= QStyle::State_Sunken;
    return edit.style()
        ->subElementRect(QStyle::SE_LineEditContents, &option, &edit)
        .marginsRemoved(edit.textMargins())
        .adjusted(2, 0, -2, 0);
}

// Each result field is measured twice, by the width of its text and by where the cursor stands at
// both ends; then its label is checked for clipping and overlap.
TEST_F(QrStatusWindows, TheResultsAreShownWhole) {
    TDMQ& q = restModule();
    // A day of two digits: a field that cuts the text's left end shows another date.
    rest().answer("/api/v1/getTransactionHistory/QR-25",
                  R"({"transactionId":"QR-25","createdAt":"2025-03-25T13:25:30Z",)"
                  R"("publishedAt":"2025-03-25T13:27:48Z"})");
    q.qrId = "QR-25";
    TFormQrStatus window(q);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.ButtonGetNop->click();
    ASSERT_EQ(window.PanelStatus->text(), "Platba povrdená");
    EXPECT_EQ(window.size(), QSize(318, 230)) << "the window keeps its size";
    // Painting is also when a line edit settles its horizontal scroll, which the cursor positions
    // below depend on.
    window.grab(); // painted as the operator sees it

    const struct {
        QLineEdit* field;
        const char* text;
        const char* label;
    } rows[] = {
        {window.lbledtCreated, "25.03.2025 14:25:30-000", "Transakcia vytvorená"},
        {window.lbledtValid, "25.03.2025 14:27:48-000", "Transakcia potvrdená"},
        {window.lbledtProcessed, "138", "Čas spracovania transakcie [Sec]"},
    };
    for (const auto& row : rows) {
        // The rows share the same assertions, so the label in the trace tells which one failed.
        SCOPED_TRACE(row.label);
        QLineEdit& field = *row.field;
        ASSERT_EQ(field.text(), QString::fromUtf8(row.text));
        const QRect area = textArea(field);
        // The text and the cursor's pixel fit the field's text area.
        EXPECT_LE(field.fontMetrics().horizontalAdvance(field.text()) + 2, area.width());
        // And the field shows it from its first character to its last.
        field.setCursorPosition(0);
        // The rectangle is in the field's own coordinates with the scroll applied, and is wider
        // than the cursor, hence its centre. No events run between the two measurements, so both
        // see the scroll left by the painting; cut text puts one of them outside the area.
        const int first = field.inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        field.setCursorPosition(static_cast<int>(field.text().size()));
        const int last = field.inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        EXPECT_GE(first, area.left());
        // QRect::right() is left + width - 1: an area from 4 with width 100 gives 103, while a
        // cursor after the last letter may stand at 104.
        EXPECT_LE(last, area.right() + 1);
        // geometry() is relative to the parent, so this and the overlap checks below hold only
        // while fields, labels and panel are direct children of the window.
        EXPECT_TRUE(window.rect().contains(field.geometry()));

        QLabel* label = nullptr;
        for (QLabel* l : window.findChildren<QLabel*>()) {
            // The label is found by its buddy link, not by its text, so a label tied to the wrong
            // field fails the text comparison.
            if (l->buddy() == &field) {
                label = l;
            }
        }
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromUtf8(row.label));
        // Measured with the label's own alignment and wrapping; the result may grow beyond the
        // rectangle passed in, which is how clipped text is noticed.
        const QRect needed = label->fontMetrics().boundingRect(
            label->contentsRect(),
            static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0),
            label->text());
        EXPECT_TRUE(label->contentsRect().contains(needed))
            << needed.width() << "x" << needed.height() << " in " << label->width() << "x"
            << label->height();
        EXPECT_TRUE(window.rect().contains(label->geometry()));
        EXPECT_FALSE(label->geometry().intersects(field.geometry()));
        EXPECT_FALSE(label->geometry().intersects(window.PanelStatus->geometry()));
        EXPECT_FALSE(field.geometry().intersects(window.PanelStatus->geometry()));
    }
}

// Neither an identifier nor an answer is prepared: an empty box must end in the same message as an
// unknown identifier.
TEST_F(QrStatusWindows, RightAfterStartTheEmptyIdentifierIsNotFound) {
    TDMQ& q = restModule();
    TFormQrStatus window(q);
    window.show();
    EXPECT_EQ(window.EditQrId->text(), "");
    window.ButtonGetNop->click();
    EXPECT_EQ(window.PanelStatus->text(), "Platba nenájdená");
}

TEST_F(QrStatusWindows, TheRecentPaymentsGrid) {
    TDMQ& q = restModule();
    // Three payments; the amount column shows the service's text as it stands. Bratislava is
    // UTC+1 in March and UTC+2 in June.
    rest().answer("/api/v1/getAllTransactions/POKL-88812345678",
                  R"([{"endToEndId":"QR-1","transactionAmount":{"amount":"2.5"},)"
                  R"("receivedAt":"2025-03-05T14:25:30Z"},)"
                  R"({"endToEndId":"QR-2","transactionAmount":{"amount":"12.00"},)"
                  R"("receivedAt":"2025-06-01T23:59:59Z"},)"
                  R"({"endToEndId":"QR-3","transactionAmount":{"amount":"100"},)"
                  R"("receivedAt":"2025-06-02T00:00:01Z"}])");
    TFormAllTrans window(q);
    EXPECT_EQ(window.windowTitle(), "Posledné potvrdené platby");
    window.show();
    EXPECT_TRUE(window.shown());
    EXPECT_EQ(window.statusPanels[0]->text(), "Počet platieb = 3");

    QTableWidget* grid = window.tableAllTrans;
    ASSERT_EQ(grid->rowCount(), 4) << "three payments and an empty row";
    QStringList headers;
    for (int c = 0; c < 4; ++c) {
        headers << grid->horizontalHeaderItem(c)->text();
    }
    EXPECT_EQ(headers, (QStringList{"Dátum", "Čas", "Suma", "QR identifikátor"}));
    // The date follows the conversion: 23:59:59Z on 1 June is 01:59:59 on 2 June. Rows keep the
    // order of the service's list.
    const QStringList expected[3] = {{"05.03.2025", "15:25:30", "2.5", "QR-1"},
                                     {"02.06.2025", "01:59:59", "12.00", "QR-2"},
                                     {"02.06.2025", "02:00:01", "100", "QR-3"}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(grid->item(r, c)->text(), expected[r][c]) << r << "," << c;
        }
    }
    EXPECT_EQ(grid->item(0, 2)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    // The extra row must hold real items with empty text, since a missing item would be a null
    // pointer here.
    EXPECT_EQ(grid->item(3, 3)->text(), "");

    // The current cell is in the date column, yet the identifier is copied: the action goes by the
    // row.
    grid->setCurrentCell(1, 0);
    window.CopyQrId->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "QR-2");
    // Copying from the empty row must overwrite the clipboard with empty text, not leave QR-2
    // there to be pasted by mistake.
    grid->setCurrentCell(3, 0);
    window.CopyQrId->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "");

    // The next showing fetches anew; a service without a list leaves the header and one row.
    window.close();
    EXPECT_FALSE(window.shown());
    rest().reply("/api/v1/getAllTransactions/POKL-88812345678",
                 {HttpsFake::Reply::Answer, 404, "Not Found", ""});
    window.show();
    EXPECT_EQ(window.statusPanels[0]->text(), "Počet platieb = 0");
    // The same window and grid are used again, so the three earlier payments must be gone: none
    // plus the empty row makes 1.
    EXPECT_EQ(grid->rowCount(), 1);
}

} // namespace
