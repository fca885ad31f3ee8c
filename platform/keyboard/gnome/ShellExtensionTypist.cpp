/*
 * Cuts a batch at Return and Tab: the runs between them go to the extension as committed text, and
 * those two go as key presses. When the focused field takes no text, the same run is pressed as
 * keysyms chosen from the layout tables. The remaining answers go through GoesOn, which decides
 * whether the batch continues and whether the typist has failed for good. Open has to succeed
 * first, since it creates the extension and loads the layout that Type relies on.
 */
#include "platform/keyboard/gnome/ShellExtensionTypist.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/keyboard/KeyboardNotices.h"
#include "platform/keyboard/portal/CapsLockLed.h"
#include "platform/keyboard/xkb/Keysyms.h"
#include "text/Utf8Sequence.h"

namespace {

// What is pressed as a key, never committed: programs act on these keys
// (a form's next field, a submitted line) where committed text would only
// insert a character.
constexpr char32_t kKeysNotCommitted[] = {kReturnKey, U'\t', 0};

}  // namespace

ShellExtensionTypist::ShellExtensionTypist(KeyboardNotices* notices, std::filesystem::path leds)
    : m_notices(notices), m_leds(std::move(leds)) {}

ShellExtensionTypist::~ShellExtensionTypist() {
    Close();
}

bool ShellExtensionTypist::Open() {
    Close();
    m_extension = std::make_unique<ShellExtension>();
    const ShellExtension::Presence presence = m_extension->Connect();
    if (presence != ShellExtension::Presence::kEnabled) {
        if (presence == ShellExtension::Presence::kDisabled && m_notices != nullptr) {
            m_notices->Post(KeyboardNotice::kShellExtensionDisabled);
        }
        // A null m_extension is how Type and Idle know that there is nothing to work with.
        m_extension.reset();
        return false;
    }
    m_layout.Load();
    return true;
}

std::size_t ShellExtensionTypist::Type(std::u32string_view keys, const std::atomic<bool>& cancel) {
    if (!m_extension || m_failed) {
        // The whole batch counts as done though nothing is typed, so these keys are dropped.
        return keys.size();
    }
    std::size_t done = 0;
    while (done < keys.size() && !cancel) {
        // With no such key left, find_first_of gives npos, which min cuts to the end. For "ab",
        // Tab, "c" the first round commits "ab" (end 2) and presses Tab, and the second commits
        // "c" (end 4).
        const std::size_t end = std::min(keys.find_first_of(kKeysNotCommitted, done), keys.size());
        if (end > done) {
            if (!TypeText(keys.substr(done, end - done))) {
                return keys.size();
            }
            done = end;
        }
        // A cancel that came during the commit leaves the key unpressed and out of the count
        // returned.
        if (done < keys.size() && !cancel) {
            const std::uint32_t keysym = KeysymForKey(keys[done]);
            if (!GoesOn(m_extension->PressKeys({&keysym, 1}))) {
                return keys.size();
            }
            ++done;
        }
    }
    return done;
}

bool ShellExtensionTypist::TypeText(std::u32string_view text) {
    std::string utf8;
    for (const char32_t c : text) {
        AppendUtf8(utf8, c);
    }
    const ShellExtension::Answer answer = m_extension->CommitText(utf8);
    // Has to be caught before GoesOn, which would let typing go on with this run lost.
    if (answer == ShellExtension::Answer::kNotTaken) {
        return PressLayoutKeys(text);
    }
    return GoesOn(answer);
}

bool ShellExtensionTypist::PressLayoutKeys(std::u32string_view text) {
    std::vector<std::uint32_t> keysyms;
    const bool capsLightLit = CapsLockLit(m_leds);
    for (const char32_t c : text) {
        const xkb_keysym_t keysym = KeysymForKey(c);
        // The Shell presses keys of the active layout only: one of another
        // layout may be left out.
        const LayoutKeysyms::Choice choice = m_layout.For(keysym, capsLightLit);
        if (choice.send != XKB_KEY_NoSymbol) {
            keysyms.push_back(choice.send);
        }
        if (!choice.everyLayout && keysym != XKB_KEY_NoSymbol && m_notices != nullptr) {
            m_notices->Post(KeyboardNotice::kLayoutCharactersOnly);
        }
    }
    // With no character the layouts can type there is nothing to press, and typing goes on.
    return keysyms.empty() || GoesOn(m_extension->PressKeys(keysyms));
}

bool ShellExtensionTypist::GoesOn(ShellExtension::Answer answer) {
    switch (answer) {
        case ShellExtension::Answer::kDone:
        case ShellExtension::Answer::kNotTaken:
            return true;
        case ShellExtension::Answer::kLocked:
            // The rest of this batch is dropped, as while the session's own
            // lock hint says so; typing goes on after the unlock.
            if (m_notices != nullptr) {
                m_notices->Post(KeyboardNotice::kSessionLocked);
            }
            return false;
        case ShellExtension::Answer::kNotAllowed:
        case ShellExtension::Answer::kGone:
            break;
    }
    // Stays set until Close, so later batches are dropped at the top of Type and the notice is
    // posted once.
    m_failed = true;
    if (m_notices != nullptr) {
        m_notices->Post(KeyboardNotice::kTypingStopped);
    }
    return false;
}

void ShellExtensionTypist::Idle() {
    if (m_extension) {
        m_layout.Load();
    }
}

void ShellExtensionTypist::Close() {
    if (m_extension) {
        m_extension->Close();
        m_extension.reset();
    }
    m_failed = false;
}
