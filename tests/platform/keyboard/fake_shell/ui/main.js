/* exported inputMethod, sessionMode */
// The Shell's objects that the extension uses, stood in for its tests.

// Text fields that speak the text-input protocol give the input method a
// focus; what is committed goes to it.
var inputMethod = {
    currentFocus: {},
    committed: [],
    commit(text) {
        this.committed.push(text);
    },
};

var sessionMode = {isLocked: false, currentMode: 'user', parentMode: null};
