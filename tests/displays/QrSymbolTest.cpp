#include "displays/QrSymbol.h"

#include "support/QrDecode.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// The bitmap as a PGM picture, `scale` pixels per module, inside a white border of four modules
// (the quiet zone that the display's white panel gives the code).
void writePgm(const QrBitmap& bitmap, const std::filesystem::path& path) {
    constexpr int scale = 4;
    constexpr int border = 4;
    const int width = (bitmap.width + 2 * border) * scale;
    const int height = (bitmap.height + 2 * border) * scale;
    std::string data = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int mx = x / scale - border;
            const int my = y / scale - border;
            const bool inside = mx >= 0 && my >= 0 && mx < bitmap.width && my < bitmap.height;
            data.push_back(inside && bitmap.dark(mx, my) ? '\0' : '\xFF');
        }
    }
    writeFileBytes(path, data);
}

TEST(QrSymbol, ARenderedLinkDecodesToItsBytesWindows1250Included) {
    TempDir dir;
    const std::vector<std::string> links = {
        "https://payme.example/?V=1&IBAN=SK3112000000198742637541&AM=12.50&CC=EUR&DT=20261217"
        "&PI=%2FVSABC123%2FSS%2FKS0008&MSG=Doklad+42&CN=Moja+firma",
        // š, č, ž in Windows-1250 and an '&' in the merchant's name.
        std::string("https://payme.example/2/e/PME?&IBAN=SK31&AM=0.50&CC=EUR&CN=\x9A\xE8\x9E+&+co"),
    };
    for (std::size_t i = 0; i < links.size(); ++i) {
        const QrBitmap bitmap = renderQrSymbol(links[i]);
        ASSERT_FALSE(bitmap.empty());
        EXPECT_EQ(bitmap.width, bitmap.height);
        EXPECT_EQ((bitmap.width - 17) % 4, 0) << "a QR Code is 17 + 4 x version modules wide";
        const auto file = dir / ("qr" + std::to_string(i) + ".pgm");
        writePgm(bitmap, file);
        EXPECT_EQ(decodeQrPicture(file), links[i]);
    }
}

TEST(QrSymbol, DataThatCannotBeEncodedGivesAnEmptyPicture) {
    EXPECT_TRUE(renderQrSymbol("").empty());
    EXPECT_TRUE(renderQrSymbol(std::string(3000, '\xC1')).empty()) << "beyond the largest symbol";
    EXPECT_FALSE(renderQrSymbol(std::string(1000, '\xC1')).empty());
}

} // namespace
