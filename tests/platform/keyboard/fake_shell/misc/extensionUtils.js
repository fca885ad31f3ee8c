/* exported getCurrentExtension, metadata */
// The Shell's extension loader, stood in: the test sets the metadata read
// from the extension's metadata.json.
var metadata = null;

function getCurrentExtension() {
    return {metadata};
}
