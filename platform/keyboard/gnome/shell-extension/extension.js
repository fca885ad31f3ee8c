/* exported init */
// Types for Ulvex TCP Server on GNOME Shell 43 and 44: commits text into the
// focused text field through the Shell's input method, which takes any
// character whatever the keyboard layout, and presses keys through a virtual
// keyboard of its own. It answers that program only, never while the screen
// is locked, and keeps nothing of what it types.
//
// Its metadata keeps it enabled on the lock screen ("unlock-dialog"), so that
// its name does not vanish under the program at each lock; it refuses there.

const { Gio, GLib } = imports.gi;
const ExtensionUtils = imports.misc.extensionUtils;
const Main = imports.ui.main;

// Taken from the Shell when the extension is enabled; the tests stand in
// their own before that, as they run without the Shell's libraries.
var Clutter = null;

const BUS_NAME = 'org.orvane.UlvexKeyboard';
const OBJECT_PATH = '/org/orvane/UlvexKeyboard';
const INTERFACE = 'org.orvane.UlvexKeyboard1';
const NOT_ALLOWED = `${INTERFACE}.NotAllowed`;
const LOCKED = `${INTERFACE}.Locked`;
// What a call that waited answers when the screen was locked meanwhile.
const LOCKED_MEANWHILE = Symbol('locked meanwhile');
// How long keys may take to be handled before PressKeys answers anyway: a
// window that is not a client's gets no user time, one that has nothing to
// redraw draws no frame, and a quick one may have drawn the frame with the
// keys before the Shell's frame ended (GTK 4 often does). A GTK 4 entry
// seems to take its next keys only after the answer, so a longer wait only
// slows it (50 ms gave about 55 ms a scan, 20 ms about 18 ms); without any,
// the next scan's text overtook a Return in it.
const KEYS_HANDLED_TIMEOUT_MS = 20;
// How long keys wait for the user to let go of Shift, Ctrl, Alt, AltGr or
// Super before they are pressed anyway.
const HELD_MODIFIERS_TIMEOUT_MS = 2000;
const HELD_MODIFIERS_POLL_MS = 10;
// How long a text field may take to show that it handled what was typed
// before the answer goes anyway.
const FIELD_REPORT_TIMEOUT_MS = 250;

const INTERFACE_XML = `
<node>
  <interface name="${INTERFACE}">
    <method name="CommitText">
      <arg type="s" name="text" direction="in"/>
      <arg type="b" name="committed" direction="out"/>
    </method>
    <method name="PressKeys">
      <arg type="au" name="keysyms" direction="in"/>
    </method>
    <method name="TakesText">
      <arg type="b" name="takes" direction="out"/>
    </method>
  </interface>
</node>`;

// Where a user may name another program to answer, for a build of their own
// or a test; a user's own processes can do as much with their session anyway.
function otherProgramFile() {
    return GLib.build_filenamev([GLib.get_user_config_dir(), 'ulvex-keyboard', 'program']);
}

function allowedPrograms(metadata) {
    const programs = [...(metadata['program-paths'] ?? [])];
    try {
        const [, bytes] = GLib.file_get_contents(otherProgramFile());
        const other = new TextDecoder().decode(bytes).trim();
        if (other)
            programs.push(other);
    } catch (e) {
        // No such file: only the installed program.
    }
    return programs;
}

function executableOf(pid) {
    try {
        // A program updated while it runs reads as "<path> (deleted)".
        return GLib.file_read_link(`/proc/${pid}/exe`).replace(/ \(deleted\)$/, '');
    } catch (e) {
        return null;
    }
}

// Keys of the user's own keyboard and of ours share one modifier state, and
// ours cannot release the user's: a Return pressed while the user holds
// Shift is Shift+Return (which a GTK 3 entry does not take as Return), a Tab
// Shift+Tab (the previous field). So keys wait, a while at most, until the
// user lets go. Committed text is not held back: modifiers do not change it.
function modifiersReleased() {
    if (!globalThis.global?.get_pointer)
        return Promise.resolve();
    const M = Clutter.ModifierType;
    const held = M.SHIFT_MASK | M.CONTROL_MASK | M.MOD1_MASK | M.MOD4_MASK | M.MOD5_MASK |
        M.SUPER_MASK | M.HYPER_MASK | M.META_MASK;
    const released = () => (global.get_pointer()[2] & held) === 0;
    if (released())
        return Promise.resolve();
    return new Promise(resolve => {
        const deadline = GLib.get_monotonic_time() + HELD_MODIFIERS_TIMEOUT_MS * 1000;
        GLib.timeout_add(GLib.PRIORITY_DEFAULT, HELD_MODIFIERS_POLL_MS, () => {
            if (!released() && GLib.get_monotonic_time() < deadline)
                return GLib.SOURCE_CONTINUE;
            resolve();
            return GLib.SOURCE_REMOVE;
        });
    });
}

// Runs fn once, in the Shell's next frame before it is drawn. Shell 44 moved
// this from Meta to the compositor.
function beforeRedraw(fn) {
    const Meta = imports.gi.Meta;
    const laters = globalThis.global?.compositor?.get_laters?.();
    if (laters)
        laters.add(Meta.LaterType.BEFORE_REDRAW, fn);
    else
        Meta.later_add(Meta.LaterType.BEFORE_REDRAW, fn);
}

// Keys go to the focused window through the Shell's input thread and its next
// frame, whereas committed text goes out at once; and a toolkit applies a
// commit the moment it reads it but handles keys later, from its own event
// queue, at its next frame. Answering PressKeys before its keys were handled
// would let the next commit overtake them (the next scan's text before this
// scan's Return). So the answer waits for the press to reach the focused
// window (its user time follows each key press it is given), then for the
// frame callbacks that the Shell's next frame sends, then for the window's
// next frame after that: a frame begun after the keys were read.
function keysHandled(pressTime) {
    const window = globalThis.global?.display?.focus_window ?? null;
    if (window === null)
        return Promise.resolve();
    return new Promise(resolve => {
        const signals = [];
        let timeoutId = 0;
        let finished = false;
        const finish = () => {
            finished = true;
            for (const [object, id] of signals.splice(0))
                object.disconnect(id);
            if (timeoutId !== 0)
                GLib.source_remove(timeoutId);
            timeoutId = 0;
            resolve();
        };
        timeoutId = GLib.timeout_add(GLib.PRIORITY_DEFAULT, KEYS_HANDLED_TIMEOUT_MS, () => {
            timeoutId = 0;
            finish();
            return GLib.SOURCE_REMOVE;
        });
        const nextWindowFrame = () => {
            const actor = window.get_compositor_private();
            if (finished)
                return;
            if (!actor) {
                finish();
                return;
            }
            signals.push([actor, actor.connect('damaged', finish)]);
        };
        const afterShellFrame = () => {
            beforeRedraw(() => {
                if (finished)
                    return GLib.SOURCE_REMOVE;
                // The frame callbacks have gone out by the end of this frame.
                const stage = global.stage;
                const id = stage.connect('after-update', () => {
                    stage.disconnect(id);
                    signals.splice(signals.findIndex(([, i]) => i === id), 1);
                    nextWindowFrame();
                });
                signals.push([stage, id]);
                return GLib.SOURCE_REMOVE;
            });
        };
        // Millisecond times wrap at 32 bits.
        const reached = () => ((window.user_time - pressTime) >>> 0) < 0x80000000;
        if (reached()) {
            afterShellFrame();
            return;
        }
        const notifyId = window.connect('notify::user-time', () => {
            if (!reached())
                return;
            window.disconnect(notifyId);
            signals.splice(signals.findIndex(([, id]) => id === notifyId), 1);
            afterShellFrame();
        });
        signals.push([window, notifyId]);
    });
}

// A text field speaking the text-input protocol tells the input method its
// text around the cursor after each change: the sign that it has handled
// what was typed. That is what keeps a scan's Return ahead of the next
// scan's text, since the toolkit applies a commit the moment it reads it but
// handles a key later, from its own event queue; keys already delivered are
// no guarantee.
class FieldReports {
    constructor(inputMethod) {
        this._inputMethod = inputMethod;
        this._count = 0;
        this._reportingFocus = null;
        this._waiting = new Set();
        this._signalId = inputMethod.connect('surrounding-text-set', () => {
            this._count++;
            this._reportingFocus = inputMethod.currentFocus;
            for (const check of [...this._waiting])
                check();
        });
    }

    destroy() {
        this._inputMethod.disconnect(this._signalId);
        for (const check of [...this._waiting])
            check(true);
    }

    get count() {
        return this._count;
    }

    // Resolves once the focused field reports after report `since`, at once
    // for a field that never reports, and after a while at the latest.
    after(since) {
        const focus = this._inputMethod.currentFocus;
        if (!focus || focus !== this._reportingFocus || this._count > since)
            return Promise.resolve();
        return new Promise(resolve => {
            const timeoutId = GLib.timeout_add(GLib.PRIORITY_DEFAULT, FIELD_REPORT_TIMEOUT_MS,
                () => {
                    check(true);
                    return GLib.SOURCE_REMOVE;
                });
            const check = (giveUp = false) => {
                if (!giveUp && this._count <= since)
                    return;
                this._waiting.delete(check);
                if (!giveUp)
                    GLib.source_remove(timeoutId);
                resolve();
            };
            this._waiting.add(check);
        });
    }
}

class KeyboardService {
    constructor(metadata) {
        this._metadata = metadata;
        this._device = null;
        // Unique names are never reused on a bus, so a caller once found to
        // be the program stays so for as long as its connection lasts.
        this._allowedSender = null;
        this._exported = Gio.DBusExportedObject.wrapJSObject(INTERFACE_XML, this);
    }

    start(connection) {
        this._reports = new FieldReports(Main.inputMethod);
        const seat = Clutter.get_default_backend().get_default_seat();
        this._device = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
        this._exported.export(connection, OBJECT_PATH);
        this._nameId = Gio.bus_own_name_on_connection(connection, BUS_NAME,
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    stop() {
        Gio.bus_unown_name(this._nameId);
        this._exported.unexport();
        this._device = null;
        this._allowedSender = null;
        this._reports.destroy();
        this._reports = null;
    }

    CommitTextAsync([text], invocation) {
        this._answer(invocation, () => {
            if (!this._takesText())
                return new GLib.Variant('(b)', [false]);
            const since = this._reports.count;
            Main.inputMethod.commit(text);
            return this._reports.after(since).then(() => new GLib.Variant('(b)', [true]));
        });
    }

    PressKeysAsync([keysyms], invocation) {
        this._answer(invocation, () => {
            return modifiersReleased().then(() => {
                // The screen may have been locked meanwhile (keys would go to
                // its password field), or the extension disabled.
                if (this._device === null || this._locked())
                    return LOCKED_MEANWHILE;
                // Microseconds, as the device's clock counts them; the events
                // carry it in milliseconds.
                const time = GLib.get_monotonic_time();
                for (const keysym of keysyms) {
                    this._device.notify_keyval(time, keysym, Clutter.KeyState.PRESSED);
                    this._device.notify_keyval(time, keysym, Clutter.KeyState.RELEASED);
                }
                return keysHandled(Math.floor(time / 1000) >>> 0).then(() => null);
            });
        });
    }

    TakesTextAsync(params, invocation) {
        this._answer(invocation, () => new GLib.Variant('(b)', [this._takesText()]));
    }

    _takesText() {
        // The input method has a focus while a text field that speaks the
        // Wayland text-input protocol (GTK, Qt) or IBus has the keyboard.
        const im = Main.inputMethod;
        return Boolean(im.currentFocus ?? im._currentFocus);
    }

    _locked() {
        // Any mode but the user's own desktop (the lock screen, the unlock
        // dialog, the login screen) has a password field of its own.
        const mode = Main.sessionMode;
        return mode.isLocked || (mode.currentMode !== 'user' && mode.parentMode !== 'user');
    }

    // Runs act once the caller is known to be the program and the session is
    // not locked, and returns its answer; an error otherwise.
    _answer(invocation, act) {
        const sender = invocation.get_sender();
        const connection = invocation.get_connection();
        const settle = allowed => {
            if (!allowed) {
                invocation.return_dbus_error(NOT_ALLOWED, 'Only Ulvex TCP Server may type here');
            } else if (this._locked()) {
                invocation.return_dbus_error(LOCKED, 'The screen is locked');
            } else {
                this._allowedSender = sender;
                const answer = act();
                if (answer instanceof Promise) {
                    answer.then(value => {
                        if (value === LOCKED_MEANWHILE)
                            invocation.return_dbus_error(LOCKED, 'The screen is locked');
                        else
                            invocation.return_value(value);
                    });
                } else {
                    invocation.return_value(answer);
                }
            }
        };
        if (sender === this._allowedSender) {
            settle(true);
            return;
        }
        connection.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
            'GetConnectionUnixProcessID', new GLib.Variant('(s)', [sender]),
            new GLib.VariantType('(u)'), Gio.DBusCallFlags.NONE, -1, null, (source, result) => {
                let allowed = false;
                try {
                    const [pid] = source.call_finish(result).deep_unpack();
                    const exe = executableOf(pid);
                    allowed = exe !== null && allowedPrograms(this._metadata).includes(exe);
                } catch (e) {
                    // The caller left the bus meanwhile.
                }
                settle(allowed);
            });
    }
}

class Extension {
    enable() {
        Clutter ??= imports.gi.Clutter;
        this._service = new KeyboardService(ExtensionUtils.getCurrentExtension().metadata);
        this._service.start(Gio.DBus.session);
    }

    disable() {
        this._service.stop();
        this._service = null;
    }
}

function init() {
    return new Extension();
}
