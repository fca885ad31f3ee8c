/*
 * Scans one grey image with a scanner and an image object made for this call alone, and copies the
 * first symbol out.
 */
#include "tests/support/ZbarScan.h"

#include <zbar.h>

std::optional<std::string> ScanQrCode(const unsigned char* pixels, int width, int height) {
    zbar::zbar_image_scanner_t* scanner = zbar::zbar_image_scanner_create();
    // Turns all symbologies off first, so that the next call leaves QR Code the only one enabled.
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    // Raw bytes, not text guessed from them and converted to UTF-8.
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
    zbar::zbar_image_t* image = zbar::zbar_image_create();
    zbar::zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image, unsigned(width), unsigned(height));
    // The null cleanup handler leaves the pixels with the caller; width times height bytes must be
    // readable.
    zbar::zbar_image_set_data(image, pixels, unsigned(width) * unsigned(height), nullptr);

    std::optional<std::string> result;
    if (zbar::zbar_scan_image(scanner, image) > 0) {
        const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image);
        // Copied by length, since raw bytes may include zeros, and before the image goes.
        result.emplace(zbar::zbar_symbol_get_data(symbol),
                       zbar::zbar_symbol_get_data_length(symbol));
    }
    zbar::zbar_image_destroy(image);
    zbar::zbar_image_scanner_destroy(scanner);
    return result;
}
