/*
 * Draws the customer display and runs its closing time. showData stores the texts and the QR code,
 * presentContent puts them into the controls and placePanels lays these out; showWindow then picks
 * the monitor, fits the fonts, shows the window and starts the timer. Two timers share the
 * closing: closeTimer_ decides by the clock whether the time is up, while TimerClose merely wakes
 * the window to ask. Closing by any route passes through closeEvent, which stops both.
 */
#include "qrui/windows/FormDisplay.h"

#include "common/GuardedHandler.h"
#include "hub/Qrconfig.h"
#include "platform/Clock.h"
#include "shared/CodePage.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// The design of the window: the frame's width, the heights of the header and the footer, and
// the margins of the panels inside the black centre.
constexpr int borderWidth = 5;
constexpr int barHeight = 41;
constexpr int centreMargin = 15;     // around the QR panel and the text panel
constexpr int qrPanelLeftMargin = 3; // between the text panel and the QR panel
constexpr int textPanelBottomMargin = 5;
constexpr int labelMarginLeft = 5;
constexpr int labelMarginTop = 5;
constexpr int labelMarginRight = 10;
constexpr int labelMarginBottom = 5;
constexpr int qrPictureMargin = 5;
// How often the running close timer looks at the clock.
constexpr int closeTickMs = 50;

// Without autoFillBackground a child widget would let its parent's colour show through, and the
// palette's background would have no effect.
void paint(QWidget* widget, const QColor& background, const QColor& text) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QImage qrImage(const QrBitmap& bitmap) {
    if (bitmap.empty()) {
        return {};
    }
    QImage image(bitmap.width, bitmap.height, QImage::Format_Grayscale8);
    for (int y = 0; y < bitmap.height; ++y) {
        // Copied row by row because QImage pads each scan line to a multiple of 4 bytes while the
        // bitmap is packed: a code 29 pixels wide takes 29 bytes there and 32 here.
        std::copy_n(bitmap.pixels.begin() + static_cast<std::ptrdiff_t>(y) * bitmap.width,
                    bitmap.width, image.scanLine(y));
    }
    return image;
}

} // namespace

TFormDisplay::TFormDisplay(const QrConfig& config, Clock& clock, QWidget* parent)
    // On top of the other windows, but never the one the keyboard goes to: the cashier keeps
    // working the QR dialog (its "Preruš platbu" above all) while the customer looks here.
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus),
      config_(config), clock_(clock) {
    FormCreate();
}

TFormDisplay::~TFormDisplay() = default;

void TFormDisplay::FormCreate() {
    setObjectName(QStringLiteral("FormDisplay"));
    setWindowTitle(QString::fromUtf8("Zákaznícky displej"));
    // A window of its own (its own taskbar entry), which never ends the program when it closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Keeps show() from activating the window; the window flag in the constructor covers later
    // attempts to give it the focus.
    setAttribute(Qt::WA_ShowWithoutActivating);
    paint(this, Qt::black, Qt::white);
    // The panels do not exist yet. Qt holds back the resize event of a hidden widget until it is
    // shown, so placePanels does not run on null pointers here.
    resize(390 + 2 * borderWidth, 260 + 2 * borderWidth);

    QFont barFont(QStringLiteral("Segoe UI"));
    barFont.setPixelSize(16);
    barFont.setBold(true);
    panelTop = new QLabel(this);
    panelTop->setObjectName(QStringLiteral("panelTop"));
    panelTop->setAlignment(Qt::AlignCenter);
    panelTop->setFont(barFont);
    paint(panelTop, Qt::blue, Qt::white);
    panelBottom = new QLabel(this);
    panelBottom->setObjectName(QStringLiteral("panelBottom"));
    panelBottom->setAlignment(Qt::AlignCenter);
    panelBottom->setFont(barFont);
    paint(panelBottom, Qt::blue, Qt::white);

    ButtonClose = new QPushButton(QStringLiteral("X"), panelTop);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    ButtonClose->resize(25, 25);
    // An explicit hide keeps the button hidden when its parent is shown.
    ButtonClose->hide();
    connect(ButtonClose, &QPushButton::clicked, this,
            [this] { runGuarded(this, [this] { ButtonCloseClick(); }); });

    panelCenter = new QWidget(this);
    panelCenter->setObjectName(QStringLiteral("panelCenter"));
    paint(panelCenter, Qt::black, Qt::white);
    panel_Text = new QWidget(panelCenter);
    panel_Text->setObjectName(QStringLiteral("panel_Text"));
    paint(panel_Text, Qt::black, Qt::white);
    panelQr = new QWidget(panelCenter);
    panelQr->setObjectName(QStringLiteral("panelQr"));
    paint(panelQr, Qt::white, Qt::black);
    imgQr = new QLabel(panelQr);
    imgQr->setObjectName(QStringLiteral("imgQr"));
    imgQr->setAlignment(Qt::AlignCenter);

    QFont lineFont(QStringLiteral("Arial Black"));
    lineFont.setPixelSize(19);
    lineFont.setBold(true);
    labelLine1 = new QLabel(panel_Text);
    labelLine1->setObjectName(QStringLiteral("labelLine1"));
    labelLine1->setFont(lineFont);
    labelLine1->resize(labelLine1->width(), 40);
    // labelLine1 already holds its own copy of the font, so only the second line asks for a fixed
    // pitch.
    lineFont.setFixedPitch(true);
    labelLine2 = new QLabel(panel_Text);
    labelLine2->setObjectName(QStringLiteral("labelLine2"));
    labelLine2->setFont(lineFont);
    labelLine2->resize(labelLine2->width(), 40);
    for (QLabel* label : {labelLine1, labelLine2}) {
        label->setTextFormat(Qt::PlainText);
        paint(label, Qt::black, Qt::white);
    }
    // Plain text keeps a caption that happens to contain markup from being drawn as rich text.
    for (QLabel* label : {panelTop, panelBottom}) {
        label->setTextFormat(Qt::PlainText);
    }

    TimerClose = new QTimer(this);
    TimerClose->setInterval(closeTickMs);
    connect(TimerClose, &QTimer::timeout, this,
            [this] { runGuarded(this, [this] { TimerCloseTimer(); }); });

    // presentContent goes first because placePanels depends on the QR visibility and picture it
    // sets.
    presentContent();
    placePanels();
}

// Can be called while the window is visible: the new content appears at once, but it has no
// running close time until startCloseTimer is called.
void TFormDisplay::showData(const std::string& top, const std::string& bottom,
                            const std::string& qrText, const std::string& line1,
                            const std::string& line2, bool leftAligned, int closeAfterMs) {
    closeTimer_.prepare(closeAfterMs);
    // Stops the ticks of the previous display, so that its remaining time cannot close the new
    // content.
    TimerClose->stop();
    applyShowData(content_, top, bottom, qrText, line1, line2, leftAligned);
    presentContent();
    placePanels();
}

void TFormDisplay::showWindow() {
    std::vector<QRect> monitors;
    for (const QScreen* screen : QGuiApplication::screens()) {
        // The full geometry is taken, not the available one, so the area under a task bar counts
        // too.
        monitors.push_back(screen->geometry());
    }
    setGeometry(displayGeometry(config_.dspScreen, monitors));
    // The fitting below reads the label width and the panel height, so both must already match the
    // new geometry; a hidden window gets no resize event from setGeometry that would do this.
    placePanels();
    FitLabelFont(labelLine1, panel_Text);
    FitLabelFont(labelLine2, panel_Text);
    // Fitting changes the label heights, so the second line has to be moved to sit below the first
    // again.
    placePanels();
    // Shown and raised, never activated (a raise restacks it and does not take the focus).
    show();
    raise();
    startCloseTimer();
}

void TFormDisplay::startCloseTimer() {
    closeTimer_.start(clock_.tickMs());
    // An interval of 0 leaves the ticks off, so the window stays until something else closes it.
    if (closeTimer_.running() && closeTimer_.intervalMs() > 0) {
        TimerClose->start();
    }
}

// Only the width of the label and the height of the panel enter the fit, so the height left from
// an earlier display does not matter.
void TFormDisplay::FitLabelFont(QLabel* label, QWidget* panel) {
    if (label == nullptr || panel == nullptr) {
        return;
    }
    const QFont font = label->font();
    const auto fit = fitLabelFont(label->text(), label->width(), panel->height(),
                                  [&font](const QString& text, int pointSize) {
                                      QFont measuring(font);
                                      // A point size overrides the pixel size set in FormCreate,
                                      // so each trial depends on the size tried and not on the
                                      // font's earlier one.
                                      measuring.setPointSize(pointSize);
                                      return QFontMetrics(measuring).size(Qt::TextSingleLine, text);
                                  });
    if (!fit) {
        return;
    }
    QFont fitted(font);
    fitted.setPointSize(fit->fontSize);
    label->setFont(fitted);
    label->resize(label->width(), std::max(0, fit->labelHeight));
}

// Accepting the event hides the window without deleting it, so it can be filled and shown again.
// Stopping both timers keeps an old deadline from closing the next display.
void TFormDisplay::closeEvent(QCloseEvent* event) {
    closeTimer_.stop();
    TimerClose->stop();
    event->accept();
}

void TFormDisplay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePanels();
}

// The window can close about one 50 ms tick after its time is up. The second branch ends ticks
// that have outlived a stopped closeTimer_.
void TFormDisplay::TimerCloseTimer() {
    if (closeTimer_.expire(clock_.tickMs())) {
        TimerClose->stop();
        close();
    } else if (!closeTimer_.running()) {
        TimerClose->stop();
    }
}

void TFormDisplay::presentContent() {
    panelTop->setText(codepage::ansiToQString(content_.header));
    panelBottom->setText(codepage::ansiToQString(content_.footer));
    labelLine1->setText(codepage::ansiToQString(content_.line1));
    labelLine2->setText(codepage::ansiToQString(content_.line2));
    const Qt::Alignment horizontal = content_.leftAligned ? Qt::AlignLeft : Qt::AlignHCenter;
    labelLine1->setAlignment(horizontal | Qt::AlignTop);
    labelLine2->setAlignment(horizontal | Qt::AlignTop);
    panelQr->setVisible(content_.qrVisible);
    qrImage_ = qrImage(content_.qr);
}

// At the initial 400 by 270 window the client area is 390 by 260, and the two 41 pixel bars leave
// a centre 178 high. Everything is computed from the current size, so it can be called again at
// any time after the controls exist; the max calls keep a very small window from giving negative
// sizes.
void TFormDisplay::placePanels() {
    const QRect client = rect().adjusted(borderWidth, borderWidth, -borderWidth, -borderWidth);
    panelTop->setGeometry(client.x(), client.y(), client.width(), barHeight);
    panelBottom->setGeometry(client.x(), client.y() + client.height() - barHeight, client.width(),
                             barHeight);
    panelCenter->setGeometry(client.x(), client.y() + barHeight, client.width(),
                             std::max(0, client.height() - 2 * barHeight));
    ButtonClose->move(panelTop->width() - ButtonClose->width() - 8,
                      (barHeight - ButtonClose->height()) / 2);

    // The QR panel is square, as high as the centre less its margins, at the right; the text
    // panel takes what is left.
    const int centreWidth = panelCenter->width();
    const int centreHeight = panelCenter->height();
    int textRoomRight = centreWidth;
    // With a centre of 390 by 178 the QR side is 178 - 30 = 148, its left edge 390 - 15 - 148 =
    // 227 and the text panel 224 - 30 = 194 wide. Without a QR code the text panel gets 360.
    if (content_.qrVisible) {
        const int side = std::max(0, centreHeight - 2 * centreMargin);
        panelQr->setGeometry(centreWidth - centreMargin - side, centreMargin, side, side);
        textRoomRight = panelQr->x() - qrPanelLeftMargin;
    }
    panel_Text->setGeometry(centreMargin, centreMargin,
                            std::max(0, textRoomRight - 2 * centreMargin),
                            std::max(0, centreHeight - centreMargin - textPanelBottomMargin));

    const int labelWidth = std::max(0, panel_Text->width() - labelMarginLeft - labelMarginRight);
    labelLine1->setGeometry(labelMarginLeft, labelMarginTop, labelWidth, labelLine1->height());
    // The second line follows the actual height of the first: with both at 40 it starts at 5 + 40
    // + 5 + 5 = 55.
    labelLine2->setGeometry(labelMarginLeft,
                            labelLine1->y() + labelLine1->height() + labelMarginBottom +
                                labelMarginTop,
                            labelWidth, labelLine2->height());
    placeQrPicture();
}

// Scales from the one-pixel-per-module original each time, so repeated resizing does not add up
// losses. Needs the panel's new geometry, hence its place at the end of placePanels.
void TFormDisplay::placeQrPicture() {
    const int room = std::max(0, panelQr->width() - 2 * qrPictureMargin);
    imgQr->setGeometry(qrPictureMargin, qrPictureMargin, room, room);
    const QImage& image = qrImage_;
    // Clearing removes the code of an earlier display, and the return keeps an empty image from
    // causing a division by zero below.
    if (image.isNull() || room == 0) {
        imgQr->clear();
        return;
    }
    // Whole pixels per module keep the code sharp; a room smaller than the code shrinks it.
    const int modules = std::max(image.width(), image.height());
    // Integer division rounds down: a room of 138 and a code of 29 pixels give scale 4 and a
    // picture of 116, centred by the label. A room of 20 gives 0, and the code is shrunk to fit.
    const int scale = room / modules;
    const QImage scaled =
        scale >= 1 ? image.scaled(image.width() * scale, image.height() * scale,
                                  Qt::KeepAspectRatio, Qt::FastTransformation)
                   : image.scaled(room, room, Qt::KeepAspectRatio, Qt::FastTransformation);
    imgQr->setPixmap(QPixmap::fromImage(scaled));
}
