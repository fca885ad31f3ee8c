/*
 * Picks a message's string resource by language: the Chinese id itself or, for English, that id
 * moved by a fixed offset.
 */
#include "settings/MessageTexts.h"

#include "resources/ResourceIds.h"
#include "resources/ResourceTypes.h"

std::string_view LocalizedMessageText(UiLanguage language, int chineseId) {
    switch (language) {
        case 0:
            return LoadResourceString(chineseId + kEnglishStringOffset);
        case 1:
            return LoadResourceString(chineseId);
        default:
            return {};
    }
}
