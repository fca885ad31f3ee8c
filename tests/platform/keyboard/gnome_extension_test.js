// The GNOME Shell extension's D-Bus interface under gjs, with the Shell's
// objects stood in (fake_shell/) and a real session bus of the test's own
// (dbus-run-session): who may call it, what it does while the screen is
// locked, and what it commits and presses.
//
//   dbus-run-session -- gjs gnome_extension_test.js EXTENSION_DIR FAKE_SHELL_DIR

const {Gio, GLib} = imports.gi;
const System = imports.system;

const [extensionDir, fakeShellDir] = ARGV;
const configDir = GLib.dir_make_tmp('ulvex-extension-XXXXXX');
// Before anything asks GLib for the folder, which it reads once.
GLib.setenv('XDG_CONFIG_HOME', configDir, true);
imports.searchPath.unshift(extensionDir);
imports.searchPath.unshift(fakeShellDir);

const Main = imports.ui.main;
const ExtensionUtils = imports.misc.extensionUtils;
const Extension = imports.extension;

const RETURN = 0xff0d;
const TAB = 0xff09;
const PRESSED = 1;
const RELEASED = 0;

// The virtual keyboard: every key event in order, as [keysym, state].
const keyEvents = [];
Extension.Clutter = {
    InputDeviceType: {KEYBOARD_DEVICE: 'keyboard'},
    ModifierType: {
        SHIFT_MASK: 1, CONTROL_MASK: 4, MOD1_MASK: 8, MOD4_MASK: 64, MOD5_MASK: 128,
        SUPER_MASK: 1 << 26, HYPER_MASK: 1 << 27, META_MASK: 1 << 28,
    },
    KeyState: {PRESSED, RELEASED},
    get_default_backend: () => ({
        get_default_seat: () => ({
            create_virtual_device: () => ({
                notify_keyval: (time, keysym, state) => keyEvents.push([keysym, state]),
            }),
        }),
    }),
};

let failures = 0;
function expectEqual(actual, expected, what) {
    const a = JSON.stringify(actual);
    const e = JSON.stringify(expected);
    if (a !== e) {
        failures++;
        printerr(`FAIL ${what}: got ${a}, expected ${e}`);
    } else {
        print(`ok ${what}`);
    }
}

// Calls the extension as a client would, through the bus; the answer's
// values, or the D-Bus error's name.
function call(method, args) {
    return new Promise(resolve => {
        Gio.DBus.session.call('org.orvane.UlvexKeyboard', '/org/orvane/UlvexKeyboard',
            'org.orvane.UlvexKeyboard1', method, args, null, Gio.DBusCallFlags.NONE, 5000, null,
            (connection, result) => {
                try {
                    resolve(connection.call_finish(result).deep_unpack());
                } catch (e) {
                    resolve(Gio.DBusError.get_remote_error(e));
                }
            });
    });
}
const commit = text => call('CommitText', new GLib.Variant('(s)', [text]));
const press = keysyms => call('PressKeys', new GLib.Variant('(au)', [keysyms]));
const takesText = () => call('TakesText', null);

function nameOwned() {
    const [owned] = Gio.DBus.session.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus',
        'org.freedesktop.DBus', 'NameHasOwner', new GLib.Variant('(s)', ['org.orvane.UlvexKeyboard']),
        null, Gio.DBusCallFlags.NONE, -1, null).deep_unpack();
    return owned;
}

function nameProgram(path) {
    GLib.mkdir_with_parents(`${configDir}/ulvex-keyboard`, 0o700);
    GLib.file_set_contents(`${configDir}/ulvex-keyboard/program`, `${path}\n`);
}

function nothingDone(what) {
    expectEqual([Main.inputMethod.committed, keyEvents], [[], []], `${what}: nothing typed`);
}

async function run() {
    const [, metadata] = GLib.file_get_contents(`${extensionDir}/metadata.json`);
    ExtensionUtils.metadata = JSON.parse(new TextDecoder().decode(metadata));
    const extension = Extension.init();
    extension.enable();

    // This test runs as gjs, which is not the installed program, nor one
    // that the user named.
    nameProgram('/usr/bin/not-this-one');
    expectEqual(await commit('abc'), 'org.orvane.UlvexKeyboard1.NotAllowed', 'another program: commit');
    expectEqual(await press([RETURN]), 'org.orvane.UlvexKeyboard1.NotAllowed', 'another program: keys');
    expectEqual(await takesText(), 'org.orvane.UlvexKeyboard1.NotAllowed', 'another program: asks');
    nothingDone('another program');

    // The user names this test's executable as the program.
    nameProgram(GLib.file_read_link('/proc/self/exe'));
    const modes = [
        {isLocked: true, currentMode: 'unlock-dialog', parentMode: null},
        {isLocked: true, currentMode: 'user', parentMode: null},
        {isLocked: false, currentMode: 'unlock-dialog', parentMode: null},
        {isLocked: false, currentMode: 'gdm', parentMode: null},
    ];
    for (const mode of modes) {
        Object.assign(Main.sessionMode, mode);
        const name = `locked=${mode.isLocked} mode=${mode.currentMode}`;
        expectEqual(await commit('abc'), 'org.orvane.UlvexKeyboard1.Locked', `${name}: commit`);
        expectEqual(await press([RETURN]), 'org.orvane.UlvexKeyboard1.Locked', `${name}: keys`);
        nothingDone(name);
    }

    // A session mode built on the user's own (GNOME Classic) types.
    Object.assign(Main.sessionMode, {isLocked: false, currentMode: 'classic', parentMode: 'user'});
    expectEqual(await takesText(), [true], 'a text field takes text');
    expectEqual(await commit('中文 café ü'), [true], 'commit is taken');
    expectEqual(await press([RETURN, TAB, 0x61]), [], 'keys pressed');
    expectEqual(await commit('二'), [true], 'second commit is taken');
    expectEqual(Main.inputMethod.committed, ['中文 café ü', '二'], 'what was committed, in order');
    expectEqual(keyEvents, [[RETURN, PRESSED], [RETURN, RELEASED], [TAB, PRESSED], [TAB, RELEASED],
        [0x61, PRESSED], [0x61, RELEASED]], 'keys pressed and released in order');

    // A field that reports its text back: a commit is answered only once it
    // did, so that keys pressed next cannot overtake the text.
    Main.inputMethod.report();
    let reported = false;
    GLib.timeout_add(GLib.PRIORITY_DEFAULT, 50, () => {
        reported = true;
        Main.inputMethod.report();
        return GLib.SOURCE_REMOVE;
    });
    expectEqual([await commit('报'), reported], [[true], true],
        'a reporting field: the commit is answered after its report');

    // The user holds Shift (the modifiers the Shell reports): keys wait until
    // it is let go, and are refused if the screen is locked meanwhile.
    const SHIFT = 1;
    let modifiers = SHIFT;
    globalThis.global = {get_pointer: () => [0, 0, modifiers]};
    keyEvents.length = 0;
    let released = false;
    GLib.timeout_add(GLib.PRIORITY_DEFAULT, 100, () => {
        expectEqual(keyEvents, [], 'Shift held: no key pressed yet');
        released = true;
        modifiers = 2;  // Caps Lock stays on: it does not change Return.
        return GLib.SOURCE_REMOVE;
    });
    expectEqual([await press([RETURN]), released], [[], true],
        'Shift held: keys once it is let go');
    expectEqual(keyEvents, [[RETURN, PRESSED], [RETURN, RELEASED]], 'Shift let go: Return pressed');
    modifiers = SHIFT;
    keyEvents.length = 0;
    GLib.timeout_add(GLib.PRIORITY_DEFAULT, 50, () => {
        Object.assign(Main.sessionMode, {isLocked: true, currentMode: 'unlock-dialog'});
        modifiers = 0;
        return GLib.SOURCE_REMOVE;
    });
    expectEqual(await press([RETURN]), 'org.orvane.UlvexKeyboard1.Locked',
        'locked while keys waited for Shift: refused');
    expectEqual(keyEvents, [], 'locked while keys waited for Shift: no key pressed');
    Object.assign(Main.sessionMode, {isLocked: false, currentMode: 'classic'});
    delete globalThis.global;

    // A window whose field takes no committed text (an X11 program).
    Main.inputMethod.currentFocus = null;
    Main.inputMethod.committed = [];
    expectEqual(await takesText(), [false], 'no text field: says so');
    expectEqual(await commit('abc'), [false], 'no text field: commit is not taken');
    expectEqual(Main.inputMethod.committed, [], 'no text field: nothing committed');

    // Locking again after an allowed call: the caller is remembered, the lock is not.
    Object.assign(Main.sessionMode, {isLocked: true, currentMode: 'unlock-dialog', parentMode: null});
    Main.inputMethod.currentFocus = {};
    keyEvents.length = 0;
    expectEqual(await commit('abc'), 'org.orvane.UlvexKeyboard1.Locked', 'locked later: commit');
    expectEqual(await press([0x61]), 'org.orvane.UlvexKeyboard1.Locked', 'locked later: keys');
    nothingDone('locked later');

    extension.disable();
    expectEqual(nameOwned(), false, 'disabled: the name is gone');
}

const loop = new GLib.MainLoop(null, false);
run().catch(e => {
    failures++;
    printerr(`FAIL ${e}\n${e.stack}`);
}).finally(() => loop.quit());
loop.run();
GLib.spawn_command_line_sync(`rm -rf ${configDir}`);
System.exit(failures === 0 ? 0 : 1);
