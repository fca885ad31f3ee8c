#pragma once

#include <array>
#include <cstdint>

// Arithmetic tables of GF(256) with the primitive polynomial
// x^8 + x^4 + x^3 + x^2 + 1 (0x11D) and the generator element alpha = 2.
struct QrGaloisField {
    std::array<std::uint8_t, 256> exponent{};   // alpha^i; entry 255 is alpha^0 again
    std::array<std::uint8_t, 256> logarithm{};  // log of 0 does not exist and stays 0
};

constexpr QrGaloisField MakeQrGaloisField() {
    QrGaloisField field;
    unsigned value = 1;
    for (int i = 0; i < 255; ++i) {
        field.exponent[i] = static_cast<std::uint8_t>(value);
        field.logarithm[value] = static_cast<std::uint8_t>(i);
        value <<= 1;
        if (value & 0x100) {
            value ^= 0x11D;
        }
    }
    field.exponent[255] = field.exponent[0];
    return field;
}

inline constexpr QrGaloisField kQrGaloisField = MakeQrGaloisField();

// The error correction codeword counts per block that the version table
// uses at any level, for which the standard lists a generator polynomial.
inline constexpr int kQrGeneratorDegrees[] = {7,  10, 13, 15, 16, 17, 18, 20, 22, 24, 26,
                                              28, 30, 32, 34, 36, 38, 40, 42, 44, 46, 48,
                                              50, 52, 54, 56, 58, 60, 62, 64, 66, 68};
inline constexpr int kQrMaxGeneratorDegree = 68;

// The Reed-Solomon generator polynomials, the product of (x - alpha^i) for
// i = 0 ... degree - 1, each stored as the alpha-exponents of its
// coefficients from the second-highest term down (the leading one is 1).
struct QrGeneratorPolynomials {
    std::array<std::int16_t, kQrMaxGeneratorDegree + 1> offset{};  // -1 for an unused degree
    std::array<std::uint8_t, 1196> exponents{};
    bool allCoefficientsNonZero = true;  // a zero coefficient would have no exponent
};

constexpr QrGeneratorPolynomials MakeQrGeneratorPolynomials() {
    QrGeneratorPolynomials table;
    for (auto& offset : table.offset) {
        offset = -1;
    }
    const QrGaloisField& field = kQrGaloisField;
    int next = 0;
    for (int degree : kQrGeneratorDegrees) {
        // coefficients[0] is the leading term.
        std::array<std::uint8_t, kQrMaxGeneratorDegree + 1> coefficients{};
        coefficients[0] = 1;
        for (int i = 0; i < degree; ++i) {
            // Multiply by (x + alpha^i): in GF(256) minus is plus.
            for (int j = i + 1; j > 0; --j) {
                std::uint8_t product = 0;
                if (coefficients[j - 1] != 0) {
                    product = field.exponent[(field.logarithm[coefficients[j - 1]] + i) % 255];
                }
                coefficients[j] ^= product;
            }
        }
        table.offset[degree] = static_cast<std::int16_t>(next);
        for (int j = 1; j <= degree; ++j) {
            if (coefficients[j] == 0) {
                table.allCoefficientsNonZero = false;
            }
            table.exponents[next++] = field.logarithm[coefficients[j]];
        }
    }
    return table;
}

inline constexpr QrGeneratorPolynomials kQrGeneratorPolynomials = MakeQrGeneratorPolynomials();
static_assert(kQrGeneratorPolynomials.allCoefficientsNonZero);

constexpr bool QrHasGenerator(int degree) {
    return degree >= 0 && degree <= kQrMaxGeneratorDegree &&
           kQrGeneratorPolynomials.offset[degree] >= 0;
}

// The stored exponents of the generator polynomial of the given degree, or
// nullptr for a degree that no version uses.
constexpr const std::uint8_t* QrGeneratorExponents(int degree) {
    if (!QrHasGenerator(degree)) {
        return nullptr;
    }
    return kQrGeneratorPolynomials.exponents.data() + kQrGeneratorPolynomials.offset[degree];
}
