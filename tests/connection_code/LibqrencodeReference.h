#pragma once

// libqrencode as a second, independent implementation of the standard. Its
// header lacks the two entries used here, which the library exports.

#include <qrencode.h>

extern "C" {
// Encodes the input with the given mask pattern instead of choosing one.
QRcode* QRcode_encodeMask(QRinput* input, int mask);
// {blocks of group 1, data codewords per block of group 1, error correction
//  codewords per block, blocks of group 2, data codewords per block of group 2}
void QRspec_getEccSpec(int version, QRecLevel level, int spec[5]);
}
