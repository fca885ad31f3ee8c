#pragma once

#include <optional>
#include <string>

// Decodes the first QR Code in an 8-bit grey image (one byte a pixel, rows
// of width bytes) with zbar, an independent reader; its raw bytes, or
// nothing when zbar finds no QR Code.
std::optional<std::string> ScanQrCode(const unsigned char* pixels, int width, int height);
