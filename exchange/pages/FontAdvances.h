#pragma once

#include <QFont>
#include <memory>

#include "exchange/received/CharAdvances.h"

// The advances of the characters in font, as a text box draws them.
std::unique_ptr<CharAdvances> FontAdvances(const QFont& font);
