/*
 * Reads a project file whole into memory and replaces it on disk, keeping the errno of a failure
 * so that it can become a German message. ReadWholeFile opens without blocking, accepts only
 * regular files and reads to end of file within kMaxFileSize. ReplaceFile follows a symbolic link
 * to its target, refuses folders and other non-files, and leaves the write itself to
 * platform::TryWriteFileAtomically. ReasonText maps the errno to one sentence, and the two message
 * builders put the displayed path in front of it.
 */
#include "app/project/ProjectFileAccess.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/CodePage.h"
#include "platform/Stream.h"

namespace anvira::fileaccess {

namespace {

// Closes a descriptor on every way out.
struct TFd {
    int fd = -1;
    // Closes only a descriptor that was actually opened, so the early returns of ReadWholeFile
    // need no close calls of their own.
    ~TFd() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

TReadResult ReadWholeFile(const std::string& path, std::string& bytes, int& err) {
    err = 0;
    TFd f;
    // Not blocking: a pipe without a writer must not hang the open; it is refused below.
    f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (f.fd < 0) {
        err = errno;
        return TReadResult::Failed;
    }
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) {
        err = errno;
        return TReadResult::Failed;
    }
    if (S_ISDIR(st.st_mode)) {
        err = EISDIR;
        return TReadResult::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        err = EINVAL;
        return TReadResult::Failed;
    }
    // Checked before any allocation, so an oversized file is refused without reserving memory for
    // it.
    if (static_cast<unsigned long long>(st.st_size) > kMaxFileSize)
        return TReadResult::TooLarge;
    std::string out;
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    // A file that grows while it is read is read to its end, up to the limit.
    for (;;) {
        // The buffer grows in 64 KiB steps up to kMaxFileSize+1 bytes, and filling that one byte
        // beyond the limit proves the file is too large. Example: stat gave 100 bytes but the file
        // now has 150; after 100 bytes the buffer grows to 65636, the next read returns 50, and
        // the one after it returns 0.
        if (got == out.size()) {
            if (out.size() >= kMaxFileSize + 1)
                return TReadResult::TooLarge;
            out.resize(std::min(kMaxFileSize + 1, out.size() + 64 * 1024));
        }
        const ssize_t n = ::read(f.fd, out.data() + got, out.size() - got);
        // An interrupted read is retried at the same position.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            err = errno;
            return TReadResult::Failed;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    if (got > kMaxFileSize)
        return TReadResult::TooLarge;
    out.resize(got);
    // The caller's string is replaced only on success and is left untouched on every failure.
    bytes.swap(out);
    return TReadResult::Ok;
}

bool ReplaceFile(const std::string& path, const void* data, size_t size, int& err, bool& readOnly) {
    err = 0;
    readOnly = false;
    if (path.empty()) {
        err = ENOENT;
        return false;
    }
    std::string target = path;
    struct stat st {};
    // lstat, not stat, so that a link is seen as a link before it is resolved.
    bool exists = ::lstat(path.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        // The link stays; its target gets the content. A dangling link is replaced like a file.
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
        exists = ::lstat(target.c_str(), &st) == 0;
    }
    if (exists && S_ISDIR(st.st_mode)) {
        err = EISDIR;
        return false;
    }
    // A link still seen here is a dangling one, which passes and is written over like a file.
    if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        err = EINVAL;
        return false;
    }
    switch (platform::TryWriteFileAtomically(target, data, size, err)) {
    case platform::TWriteResult::Ok: return true;
    case platform::TWriteResult::ReadOnly: readOnly = true; return false;
    case platform::TWriteResult::Failed: return false;
    }
    // Reached only for a result outside the three enumerators.
    return false;
}

std::string ReasonText(int err, bool writing) {
    switch (err) {
    case ENOENT: return writing ? "Der Ordner ist nicht vorhanden." : "Die Datei ist nicht vorhanden.";
    case EACCES:
    case EPERM: return writing ? "Keine Berechtigung zum Schreiben." : "Keine Berechtigung zum Lesen.";
    case EISDIR: return "Der Name bezeichnet einen Ordner.";
    case EINVAL: return "Der Name bezeichnet keine gew\xF6hnliche Datei.";
    case ENOTDIR: return "Ein Teil des Pfades ist kein Ordner.";
    case ENAMETOOLONG: return "Der Pfad ist zu lang.";
    case ELOOP: return "Der Pfad enth\xE4lt zu viele symbolische Verkn\xFCpfungen.";
    case ENOSPC:
    case EDQUOT: return "Auf dem Datentr\xE4ger ist kein Platz mehr.";
    case EFBIG: return "Die Datei w\xE4re zu gro\xDF.";
    case EROFS: return "Das Dateisystem ist schreibgesch\xFCtzt.";
    case EIO: return "Ein-/Ausgabefehler des Datentr\xE4gers.";
    // Errors without a sentence of their own show the number.
    default: return "Systemfehler " + std::to_string(err) + ".";
    }
}

std::string ReadFailureMessage(const std::string& path, int err) {
    return "Die Projektdatei \"" + platform::PathForMessage(path) + "\" konnte nicht gelesen werden.\n" +
           ReasonText(err, false);
}

std::string WriteFailureMessage(const std::string& path, int err, bool readOnly) {
    return "Die Projektdatei \"" + platform::PathForMessage(path) + "\" konnte nicht geschrieben werden.\n" +
           (readOnly ? std::string("Die Datei ist schreibgesch\xFCtzt.") : ReasonText(err, true));
}

} // namespace anvira::fileaccess
