/*
 * Draws the encoder's modules as black squares on a white canvas, one byte per pixel, and passes
 * the buffer to ScanQrCode, whose result is returned unchanged.
 */
#include "ZbarReader.h"

#include <vector>

#include "connection_code/QrEncoder.h"
#include "tests/support/ZbarScan.h"

std::optional<std::string> ReadWithZbar(const QrEncoder& encoder) {
    constexpr int kScale = 3;
    constexpr int kQuietZone = 4;  // modules, as the standard asks
    // A symbol of 21 modules gives (21 + 8) * 3 = 87 pixels a side.
    const int side = (encoder.symbolSize + 2 * kQuietZone) * kScale;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(side) * side, 0xFF);
    for (int x = 0; x < encoder.symbolSize; ++x) {
        for (int y = 0; y < encoder.symbolSize; ++y) {
            if (!encoder.modules[x][y]) {
                continue;
            }
            for (int t = 0; t < kScale; ++t) {
                for (int i = 0; i < kScale; ++i) {
                    // Modules are indexed column first but pixels are stored row by row; module
                    // (0, 0) fills columns and rows 12 to 14.
                    const int column = (x + kQuietZone) * kScale + i;
                    const int row = (y + kQuietZone) * kScale + t;
                    pixels[static_cast<std::size_t>(row) * side + column] = 0;
                }
            }
        }
    }

    return ScanQrCode(pixels.data(), side, side);
}
