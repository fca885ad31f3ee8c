/* exported init */
// For the black-box tests only: the Shell's unsafe mode, in which it answers
// org.gnome.Shell.Eval, so that a test can ask which window holds the focus
// and whether the input method has a text field, without a reader of its own
// between the program and the field.

class Extension {
    enable() {
        global.context.unsafe_mode = true;
    }

    disable() {
        global.context.unsafe_mode = false;
    }
}

function init() {
    return new Extension();
}
