#pragma once

#include <optional>
#include <string>

struct QrEncoder;

// Renders the symbol of a successful encoding as a grey image with the quiet
// zone a reader needs around it, and decodes it with zbar, an independent
// reader. Returns the decoded bytes exactly as the symbol carries them, or
// nothing when zbar finds no QR Code.
std::optional<std::string> ReadWithZbar(const QrEncoder& encoder);
