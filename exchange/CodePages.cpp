/*
 * Selects a built-in table by code page number and decodes single bytes through it, with fallbacks
 * where no table exists.
 */
#include "exchange/CodePages.h"

#include "exchange/Encodings.h"
#include "platform/AnsiCodePage.h"

const CodePageTable* FindCodePageTable(std::uint32_t codePage) {
    switch (codePage) {
        case CP_THAI:
            return &kCodePage874;
        case CP_SHIFT_JIS:
            return &kCodePage932;
        case CP_GBK:
            return &kCodePage936;
        case CP_WESTERN:
            return &kCodePage1252;
        default:
            return nullptr;
    }
}

char16_t DecodeCodePageByte(std::uint8_t b, std::uint32_t codePage) {
    if (const CodePageTable* table = FindCodePageTable(codePage)) {
        return table->singleBytes[b];
    }
    if (codePage == CP_UTF8 && b >= 0x80) {
        return u'\uFFFD';
    }
    // UTF-8 has no table either, so its ASCII bytes end here: 0x41 widens to U+0041.
    return b;
}
