// Keeps the door library non-empty while its parts are written.
