/*
 * Finds the user and shared folders from environment variables and XDG conventions, and provides
 * small file-system helpers. ShellFolderPath first takes an ANVIRA_* variable for the folder.
 * Failing that, the two common folders go below XdgDataHome and LocalAppData is XdgConfigHome, all
 * created on demand; Personal comes from XDG_DOCUMENTS_DIR, then user-dirs.dirs, then ~/Documents.
 * HomeFolder tries HOME, then the password database, then "/". Folders come back without a
 * trailing slash, while TempFolder and ExtractFilePath end in '/'.
 */
#include "platform/profile/ShellFolders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// The variable's value; nullptr when unset.
const char* Env(const char* name) { return std::getenv(name); }

// A lone "/" is kept so the root stays valid: "/a//" gives "/a" and "/" stays "/".
std::string WithoutTrailingSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// Default folders are created as the shell creates its folders on first use.
std::string Defaulted(std::string path) {
    path = WithoutTrailingSlash(std::move(path));
    // The result of ForceDirectories is ignored, so the path is returned even when it could not be
    // created.
    ForceDirectories(path);
    return path;
}

// XDG_DOCUMENTS_DIR="$HOME/Dokumente" in user-dirs.dirs.
std::string UserDirsDocuments() {
    std::ifstream in(XdgConfigHome() + "/user-dirs.dirs");
    std::string line;
    const std::string tag = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line)) {
        // Only lines that start exactly with the tag count. Quotes are removed and a leading $HOME
        // is expanded, so "$HOME/Docs" with home /home/u gives /home/u/Docs. The first absolute
        // value wins.
        if (line.compare(0, tag.size(), tag) != 0) continue;
        std::string v = line.substr(tag.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        if (v.compare(0, 5, "$HOME") == 0) v = HomeFolder() + v.substr(5);
        if (!v.empty() && v.front() == '/') return v;
    }
    return {};
}

} // namespace

std::string HomeFolder() {
    // A non-empty HOME wins over the password database.
    if (const char* h = Env("HOME"); h && *h) return WithoutTrailingSlash(h);
    struct passwd pw;
    struct passwd* result = nullptr;
    std::vector<char> buf(16384);
    // If the 16 KiB buffer is too small or there is no entry, the home folder falls back to "/".
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
        return WithoutTrailingSlash(result->pw_dir);
    return "/";
}

std::string XdgConfigHome() {
    // As the XDG rules require, only an absolute value counts; anything else falls back below the
    // home folder.
    if (const char* v = Env("XDG_CONFIG_HOME"); v && *v == '/') return WithoutTrailingSlash(v);
    return HomeFolder() + "/.config";
}

std::string XdgDataHome() {
    if (const char* v = Env("XDG_DATA_HOME"); v && *v == '/') return WithoutTrailingSlash(v);
    return HomeFolder() + "/.local/share";
}

std::string ShellFolderPath(ShellFolder folder) {
    const char* variable = nullptr;
    switch (folder) {
    case ShellFolder::CommonAppData: variable = "ANVIRA_COMMON_APPDATA"; break;
    case ShellFolder::CommonDocuments: variable = "ANVIRA_COMMON_DOCUMENTS"; break;
    case ShellFolder::LocalAppData: variable = "ANVIRA_LOCAL_APPDATA"; break;
    case ShellFolder::Personal: variable = "ANVIRA_PERSONAL"; break;
    }
    // A variable that is set but empty yields an empty path, which ValueExists treats as a missing
    // value.
    if (const char* v = Env(variable)) return WithoutTrailingSlash(v);
    switch (folder) {
    case ShellFolder::CommonAppData: return Defaulted(XdgDataHome() + "/anvira-common");
    case ShellFolder::CommonDocuments: return Defaulted(XdgDataHome() + "/anvira-common-documents");
    case ShellFolder::LocalAppData: return Defaulted(XdgConfigHome());
    case ShellFolder::Personal:
        // Unlike the other three folders, Personal is not created.
        if (const char* d = Env("XDG_DOCUMENTS_DIR"); d && *d == '/') return WithoutTrailingSlash(d);
        if (std::string d = UserDirsDocuments(); !d.empty()) return WithoutTrailingSlash(d);
        return HomeFolder() + "/Documents";
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

std::string TempFolder() {
    std::string t = "/tmp";
    if (const char* v = Env("TMPDIR"); v && *v) t = WithoutTrailingSlash(v);
    // t is never empty here, so back() is valid. TMPDIR=/var/tmp/ gives "/var/tmp/".
    if (t.back() != '/') t += '/';
    return t;
}

std::string ProgramFile() {
    std::string exe;
    std::vector<char> buf(PATH_MAX + 1);
    // readlink writes no terminating zero, so n bytes are taken. If it fails, exe stays empty.
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n > 0) exe.assign(buf.data(), static_cast<size_t>(n));
    // The variable moves the program into another folder but keeps its file name.
    if (const char* dir = Env("ANVIRA_PROGRAM_DIR"); dir && *dir) {
        std::string folder = WithoutTrailingSlash(dir);
        if (folder.back() != '/') folder += '/';
        return folder + ExtractFileName(exe);
    }
    return exe;
}

std::string ProgramFolder() { return ExtractFilePath(ProgramFile()); }

bool DirectoryExists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool CreateDir(const std::string& path) {
    std::string p = WithoutTrailingSlash(path);
    // Creates one level only and fails when the folder already exists.
    return !p.empty() && ::mkdir(p.c_str(), 0777) == 0;
}

bool ForceDirectories(const std::string& path) {
    std::string p = WithoutTrailingSlash(path);
    if (p.empty()) return false;
    if (DirectoryExists(p)) return true;
    size_t slash = p.find_last_of('/');
    // Parents are created first. The slash > 0 test stops at "/a", whose parent is the root.
    if (slash != std::string::npos && slash > 0 && !ForceDirectories(p.substr(0, slash))) return false;
    // EEXIST is accepted in case another process created the folder meanwhile; the final check
    // confirms it is a directory.
    if (::mkdir(p.c_str(), 0777) == 0 || errno == EEXIST) return DirectoryExists(p);
    return false;
}

std::string ExtractFilePath(const std::string& path) {
    size_t slash = path.find_last_of('/');
    // The trailing slash is kept: "/a/b.txt" gives "/a/", and a name without '/' gives "".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace platform
