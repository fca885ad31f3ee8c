#include "ZbarReader.h"

#include <zbar.h>

#include <vector>

#include "connection_code/QrEncoder.h"

std::optional<std::string> ReadWithZbar(const QrEncoder& encoder) {
    constexpr int kScale = 3;
    constexpr int kQuietZone = 4;  // modules, as the standard asks
    const int side = (encoder.symbolSize + 2 * kQuietZone) * kScale;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(side) * side, 0xFF);
    for (int x = 0; x < encoder.symbolSize; ++x) {
        for (int y = 0; y < encoder.symbolSize; ++y) {
            if (!encoder.modules[x][y]) {
                continue;
            }
            for (int t = 0; t < kScale; ++t) {
                for (int i = 0; i < kScale; ++i) {
                    const int column = (x + kQuietZone) * kScale + i;
                    const int row = (y + kQuietZone) * kScale + t;
                    pixels[static_cast<std::size_t>(row) * side + column] = 0;
                }
            }
        }
    }

    zbar::zbar_image_scanner_t* scanner = zbar::zbar_image_scanner_create();
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    // Raw bytes, not text guessed from them and converted to UTF-8.
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
    zbar::zbar_image_t* image = zbar::zbar_image_create();
    zbar::zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image, side, side);
    zbar::zbar_image_set_data(image, pixels.data(), pixels.size(), nullptr);

    std::optional<std::string> result;
    if (zbar::zbar_scan_image(scanner, image) > 0) {
        const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image);
        result.emplace(zbar::zbar_symbol_get_data(symbol),
                       zbar::zbar_symbol_get_data_length(symbol));
    }
    zbar::zbar_image_destroy(image);
    zbar::zbar_image_scanner_destroy(scanner);
    return result;
}
