/*
 * Computes what the on-screen display shows, where it stands and how large its text is, without
 * touching a window. Settings, monitor rectangles and the text measurement are passed in, so the
 * results depend on the arguments alone. DisplayContent carries over between displays:
 * applyShowData replaces only part of it when there is no QR text.
 */
#include "displays/DisplayForm.h"

#include "shared/CodePage.h"
#include "shared/Define.h"

namespace {

bool isBlankOrControl(char c) {
    // The cast matters where char is signed: bytes from 0x80 up, such as accented Windows-1250
    // letters, would be negative and get trimmed as blanks.
    return static_cast<unsigned char>(c) <= 32;
}

std::string trimmed(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlankOrControl(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlankOrControl(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

constexpr int firstFontSize = 5;
constexpr int lastFontSize = 101;

} // namespace

DisplayContent::DisplayContent()
    : header(HeaderConstants::qrDefaultHead),
      footer(codepage::utf8To1250("ZOSNÍMAJTE KÓD POMOCOU TELEFÓNU")) {}

void applyShowData(DisplayContent& content, const std::string& top, const std::string& bottom,
                   const std::string& qrText, const std::string& line1, const std::string& line2,
                   bool leftAligned) {
    content.leftAligned = leftAligned;
    content.line1 = line1;
    content.line2 = trimmed(line2);
    if (qrText.empty()) {
        content.qrVisible = false;
        // The previous QR bitmap stays in content.qr, so qrVisible decides whether it may be
        // drawn.
        return;
    }
    content.header = top;
    content.footer = bottom;
    content.qr = renderQrSymbol(qrText);
    content.qrVisible = true;
}

QRect displayGeometry(const DspScreenSettings& settings, const std::vector<QRect>& monitors) {
    QPoint origin(0, 0);
    if (!monitors.empty()) {
        const bool valid =
            settings.screen >= 0 && static_cast<std::size_t>(settings.screen) < monitors.size();
        origin = monitors[valid ? static_cast<std::size_t>(settings.screen) : 0].topLeft();
    }
    return QRect(origin.x() + settings.left, origin.y() + settings.top, settings.width,
                 settings.heigh);
}

std::optional<LabelFit> fitLabelFont(const QString& caption, int labelWidth, int panelHeight,
                                     const TextMeasure& measure) {
    if (caption.isEmpty()) {
        return std::nullopt;
    }
    LabelFit fit;
    // A panel 225 high gives (225 - 25) / 2 = 100 for the label and 96 for the text.
    fit.labelHeight = (panelHeight - 25) / 2;
    const int roomWidth = labelWidth - 4;
    const int roomHeight = fit.labelHeight - 4;
    fit.fontSize = firstFontSize;
    for (int size = firstFontSize + 1; size <= lastFontSize; ++size) {
        const QSize text = measure(caption, size);
        if (text.width() > roomWidth || text.height() > roomHeight) {
            // The search ends at the first size that does not fit, so it relies on the measured
            // text growing with the point size. Size 5 is the fallback and is never measured.
            break;
        }
        fit.fontSize = size;
    }
    return fit;
}
