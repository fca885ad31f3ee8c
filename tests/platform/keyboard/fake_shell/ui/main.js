/* exported inputMethod, sessionMode */
// The Shell's objects that the extension uses, stood in for its tests.

// Text fields that speak the text-input protocol give the input method a
// focus; what is committed goes to it. A field reports its text around the
// cursor back after a change ('surrounding-text-set'); report() stands in
// for that.
var inputMethod = {
    currentFocus: {},
    committed: [],
    _handlers: new Map(),
    _nextId: 1,
    commit(text) {
        this.committed.push(text);
    },
    connect(signal, handler) {
        const id = this._nextId++;
        this._handlers.set(id, [signal, handler]);
        return id;
    },
    disconnect(id) {
        this._handlers.delete(id);
    },
    report() {
        for (const [signal, handler] of [...this._handlers.values()]) {
            if (signal === 'surrounding-text-set')
                handler();
        }
    },
};

var sessionMode = {isLocked: false, currentMode: 'user', parentMode: null};
