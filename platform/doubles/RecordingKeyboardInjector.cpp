/*
 * Stores the record before calling onRecord, so the callback finds it in records.
 */
#include "platform/doubles/RecordingKeyboardInjector.h"

void RecordingKeyboardInjector::SendInput(const KeyboardRecord& record) {
    records.push_back(record);
    if (onRecord) {
        onRecord(record);
    }
}
