#include "platform/linux/LocaleAnsiCodePage.h"

#include <langinfo.h>
#include <locale.h>

#include "platform/CharsetCodePage.h"

namespace {

// The character set of the environment's locale, whether or not the program
// has called setlocale: a locale object of our own leaves the global one alone.
std::uint32_t ReadLocaleCodePage() {
    locale_t locale = newlocale(LC_CTYPE_MASK, "", locale_t(0));
    if (locale == locale_t(0)) {
        // The environment names a locale that is not installed; the C library
        // would run in the C locale.
        locale = newlocale(LC_CTYPE_MASK, "C", locale_t(0));
        if (locale == locale_t(0)) {
            return AnsiCodePageForCharset("");
        }
    }
    const std::uint32_t codePage = AnsiCodePageForCharset(nl_langinfo_l(CODESET, locale));
    freelocale(locale);
    return codePage;
}

}  // namespace

LocaleAnsiCodePageProvider::LocaleAnsiCodePageProvider() : m_codePage(ReadLocaleCodePage()) {}
