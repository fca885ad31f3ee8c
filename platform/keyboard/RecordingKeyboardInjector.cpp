/*
 * Appends first, then calls onRecord, which therefore sees the new record.
 */
#include "platform/keyboard/RecordingKeyboardInjector.h"

void RecordingKeyboardInjector::SendInput(const KeyboardRecord& record) {
    records.push_back(record);
    if (onRecord) {
        onRecord(record);
    }
}
