#pragma once
// What went wrong when a project file or a device-data file was read or written, for the
// caller's message box. The project file operations never raise for a file that cannot be read
// or written; they return false and fill this record when the caller passes one.
#include <string>

namespace anvira {

struct TProjectFileError {
    enum class TKind {
        None,         // nothing failed
        Unreadable,   // the file could not be opened or read: missing, no read permission, a
                      // folder or other non-file, vanished while being read
        NotAProject,  // the file was read, but it is no project file: empty, a text or binary
                      // file without a configuration block or a single configuration line
        Unwritable,   // the file could not be written: a read-only file, a folder without
                      // write permission, a missing folder, a full disk
        Damaged,      // the file is a project file, but the flash application of its device
                      // data does not read: a bad hex digit, a wrong checksum or length, an
                      // unknown record, an address outside the flash, its tag line missing; for
                      // a device-data file also a block without its end record or closing tag
    };

    TKind Kind = TKind::None;
    // The file as the caller named it: the file system's bytes (UTF-8).
    std::string Path;
    // The system's error number (errno) behind the failure; 0 when there is none (NotAProject).
    int SystemError = 0;
    // The complete German message for the box, Windows-1252 like every message text, the path
    // in it converted for display (platform::PathForMessage), e.g.
    //   Die Projektdatei "/home/u/Küche.lomv" konnte nicht geschrieben werden.
    //   Die Datei ist schreibgeschützt.
    std::string Message;
    // The line of the file at fault (Damaged), counted from 1; 0 when there is none.
    int Line = 0;

    explicit operator bool() const { return Kind != TKind::None; }
};

} // namespace anvira
