/*
 * Registers and unregisters an in-process COM class for a plug-in file that lies in the same
 * folder as this library, writing its keys under the classes root of the program's registry store.
 * The exported entry points take the current TEnvironment, either one set by SetEnvironment or the
 * default built from function statics, and pass it to Register or Unregister. Register runs
 * Locate, ReadVersion, DeleteRegistration and WriteRegistration in that order and stops at the
 * first failure; Unregister runs only Locate and DeleteRegistration. Errors travel as Win32-style
 * codes, mapped from errno where needed, and leave as HRESULTs built by HResultFromWin32.
 */
#include "registration/Registration.h"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "platform/profile/Registry.h"
#include "registration/Ostrel.h"

namespace ostrel {
namespace {

// Longest module path the path buffer holds, terminator excluded.
constexpr size_t kMaxModulePath = 259;
// Largest plug-in file searched for its version block.
constexpr std::streamoff kMaxPlugInSize = 64 * 1024 * 1024;

// Maps errno to the Win32-style codes used throughout. 0 stays 0, which HResultOfLastError treats
// as no error, and any errno not listed becomes file-not-found.
uint32_t Win32ErrorOfErrno(int e) {
    switch (e) {
    case 0: return 0;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    default: return ERROR_FILE_NOT_FOUND;
    }
}

// Tells the engineering tool's logging object about a failed step: "<message> [$<code>]".
void Report(const TEnvironment& env, const char* message, uint32_t code) {
    // The text is built even when no log exists, and snprintf cuts it at 127 characters. Code 2,
    // for example, appears as [$00000002].
    char text[128];
    std::snprintf(text, sizeof text, "%s [$%08X]", message, static_cast<unsigned>(code));
    if (!env.createLog) return;
    ILogObject* log = env.createLog();
    if (!log) return;
    log->SetModule(kModuleName);
    log->Write(2, text);
}

// Marker to find the library's own file.
void OwnAddress() {}

// dladdr on a function inside this library yields the file it was loaded from, and a relative name
// is made absolute. If either step fails, lastError is set and no path is returned.
std::optional<std::string> OwnModulePath(uint32_t& lastError) {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&OwnAddress), &info) == 0 || !info.dli_fname || !*info.dli_fname) {
        lastError = ERROR_FILE_NOT_FOUND;
        return std::nullopt;
    }
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(info.dli_fname, ec);
    if (ec) {
        lastError = Win32ErrorOfErrno(ec.value());
        return std::nullopt;
    }
    return p.string();
}

// Finds the plug-in file beside this library.
HRESULT Locate(const TEnvironment& env, std::string& plugIn) {
    uint32_t lastError = 0;
    // Without a modulePath function there is no path and lastError stays 0, so the result falls
    // back to E_FAIL.
    std::optional<std::string> module = env.modulePath ? env.modulePath(lastError) : std::nullopt;
    // The limit counts UTF-16 units through WideLength, not bytes.
    if (module && WideLength(*module) > kMaxModulePath) {
        module.reset();
        lastError = ERROR_INSUFFICIENT_BUFFER;
    }
    if (!module) {
        Report(env, "GetModuleFileName failed", lastError);
        return HResultOfLastError(lastError, E_FAIL);
    }
    size_t sep = module->find_last_of("/\\");
    size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
    // A path that ends in a separator has no file name, so this returns E_FAIL without a report.
    if (nameStart >= module->size()) return E_FAIL;
    plugIn = module->substr(0, nameStart) + kPlugInFile;
    // The code base must fit the text buffer; a longer path is refused, not cut.
    if (WideLength(CodeBase(plugIn)) >= kTextBufferSize) {
        Report(env, "Path of Tamsin.dll too long", ERROR_FILENAME_EXCED_RANGE);
        return HResultFromWin32(ERROR_FILENAME_EXCED_RANGE);
    }
    // Only existence is checked here; the file is read later in ReadVersion.
    struct stat st;
    if (::stat(plugIn.c_str(), &st) != 0) {
        lastError = Win32ErrorOfErrno(errno);
        Report(env, "PathFileExists(Tamsin.dll) failed", lastError);
        return HResultOfLastError(lastError, HResultFromWin32(ERROR_FILE_NOT_FOUND));
    }
    return S_OK;
}

HRESULT ReadVersion(const TEnvironment& env, const std::string& plugIn, TFileVersion& version) {
    uint32_t lastError = 0;
    // A missing reader behaves like a failed read with no error code, so the result is E_FAIL.
    std::optional<TFileVersion> v = env.versionReader ? env.versionReader->ReadFileVersion(plugIn, lastError) : std::nullopt;
    if (!v) return HResultOfLastError(lastError, E_FAIL);
    version = *v;
    return S_OK;
}

HRESULT DeleteRegistration(const TEnvironment& env) {
    // Without any CLSID key there is nothing to remove. A missing class key also counts as
    // success, so unregistering twice does not fail.
    if (!env.classesRoot->KeyExists("CLSID")) return S_OK;
    uint32_t err = env.classesRoot->DeleteTree(ClassKey());
    if (err == 0 || err == ERROR_FILE_NOT_FOUND) return S_OK;
    Report(env, "SHDeleteKey failed", err);
    return HResultFromWin32(static_cast<int32_t>(err));
}

HRESULT WriteRegistration(const TEnvironment& env, const std::string& plugIn, const TFileVersion& version) {
    IClassesRoot& root = *env.classesRoot;
    const std::string cls = ClassKey();
    const std::string server = cls + "\\InprocServer32";
    const std::string versionKey = server + "\\" + VersionText(version);
    const std::string assembly = AssemblyText(version);
    const std::string codeBase = CodeBase(plugIn);

    // The steps run in order, and each key is created before values are written into it.
    // TStoreClassesRoot::SetValue opens keys without creating them, so a value step placed before
    // its key would return file-not-found.
    struct Step {
        bool createKey;
        std::string key, name, data;
    };
    const Step steps[] = {
        {true, cls, {}, {}},
        {false, cls, "", kClassName},
        {true, cls + "\\Implemented Categories", {}, {}},
        {true, cls + "\\Implemented Categories\\" + kCategoryId, {}, {}},
        {true, server, {}, {}},
        {true, versionKey, {}, {}},
        {false, server, "", kServer},
        {false, server, "ThreadingModel", kThreadingModel},
        {false, server, "Assembly", assembly},
        {false, versionKey, "Assembly", assembly},
        {false, server, "Class", kClassName},
        {false, versionKey, "Class", kClassName},
        {false, server, "Codebase", codeBase},
        {false, versionKey, "Codebase", codeBase},
        {false, server, "RuntimeVersion", kRuntimeVersion},
        {false, versionKey, "RuntimeVersion", kRuntimeVersion},
    };
    for (const Step& s : steps) {
        uint32_t err = s.createKey ? root.CreateKey(s.key) : root.SetValue(s.key, s.name, s.data);
        if (err != 0) {
            // A half-written registration would name a class the runtime cannot load; the old
            // one is gone already, so remove what was written.
            root.DeleteTree(cls);
            return HResultFromWin32(static_cast<int32_t>(err));
        }
    }
    return S_OK;
}

TEnvironment& DefaultStorage() {
    static TPeVersionReader reader;
    static TStoreClassesRoot classesRoot;
    // Built once on first use. createLog is null here, so Report writes nothing when the default
    // environment is in use.
    static TEnvironment env{OwnModulePath, &reader, nullptr, &classesRoot};
    return env;
}

// Not owned here; whoever passes it to SetEnvironment keeps it alive, and passing null returns to
// the default.
const TEnvironment* g_environment = nullptr;

const TEnvironment& Current() { return g_environment ? *g_environment : DefaultStorage(); }

} // namespace

// Zero and negative values pass through unchanged as S_OK or as ready HRESULTs. A positive code
// keeps its low 16 bits under facility 7 with the failure bit set, so 2 becomes 0x80070002.
HRESULT HResultFromWin32(int32_t code) {
    if (code <= 0) return code;
    return static_cast<HRESULT>(0x80070000u | (static_cast<uint32_t>(code) & 0xFFFFu));
}

HRESULT HResultOfLastError(uint32_t lastError, HRESULT fallback) {
    return lastError == 0 ? fallback : HResultFromWin32(static_cast<int32_t>(lastError));
}

// Fields appear in the order major, minor, release, build, so {1, 2, 3, 4} gives 1.2.3.4.
// Thirty-two bytes hold even four five-digit fields.
std::string VersionText(const TFileVersion& v) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned{v.major}, unsigned{v.minor}, unsigned{v.release},
                  unsigned{v.build});
    return text;
}

std::string AssemblyText(const TFileVersion& v) {
    return std::string("Tamsin, Version=") + VersionText(v) + ", Culture=neutral, PublicKeyToken=" + kPublicKeyToken;
}

std::string CodeBase(const std::string& path) {
    std::string p = path;
    for (char& c : p) {
        if (c == '\\') c = '/';
    }
    if (!p.empty() && p.front() == '/') p.erase(0, 1);
    return "file:///" + p;
}

// Counts UTF-16 code units. Each byte that is not a continuation byte counts one, and a four-byte
// lead counts one more. For example, "aé" (3 bytes) gives 2, and one four-byte character also
// gives 2.
size_t WideLength(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80) ++n;     // a lead or single byte
        if (c >= 0xF0 && c <= 0xF4) ++n; // beyond the basic plane: a surrogate pair
    }
    return n;
}

// Reads the file in 64 KiB chunks and stops once more than kMaxPlugInSize bytes are held, so at
// most one chunk past the limit is searched.
std::optional<TFileVersion> TPeVersionReader::ReadFileVersion(const std::string& path, uint32_t& lastError) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        lastError = Win32ErrorOfErrno(errno);
        return std::nullopt;
    }
    std::string bytes;
    char buf[65536];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        bytes.append(buf, static_cast<size_t>(in.gcount()));
        if (static_cast<std::streamoff>(bytes.size()) > kMaxPlugInSize) break;
    }
    // VS_FIXEDFILEINFO: signature 0xFEEF04BD, structure version, file version MS, file version LS.
    static const char kSignature[] = "\xBD\x04\xEF\xFE";
    // Each hit is tried in turn, and the search resumes one byte further so that overlapping
    // candidates are not missed. The explicit count of 4 limits the match to the four signature
    // bytes.
    for (size_t pos = bytes.find(kSignature, 0, 4); pos != std::string::npos; pos = bytes.find(kSignature, pos + 1, 4)) {
        // A candidate needs 16 bytes: the signature, the structure version and the two version
        // double words.
        if (pos + 16 > bytes.size()) break;
        auto u16 = [&](size_t at) {
            return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                         static_cast<unsigned char>(bytes[at + 1]) << 8);
        };
        // Structure version 1.0 (0x00010000) marks a real block.
        if (u16(pos + 4) != 0 || u16(pos + 6) != 1) continue;
        TFileVersion v;
        // Each version double word holds the higher field in its upper half. Stored little-endian,
        // the lower field comes first: minor at +8, major at +10, build at +12 and release at +14.
        v.minor = u16(pos + 8);
        v.major = u16(pos + 10);
        v.build = u16(pos + 12);
        v.release = u16(pos + 14);
        return v;
    }
    // Reached when no block with structure version 1.0 was found.
    lastError = ERROR_RESOURCE_TYPE_NOT_FOUND;
    return std::nullopt;
}

bool TStoreClassesRoot::KeyExists(const std::string& path) {
    platform::TRegistry reg(platform::KEY_READ);
    reg.SetRootKey(platform::HKEY_CLASSES_ROOT);
    // The leading backslash makes the path absolute under the classes root.
    return reg.KeyExists("\\" + path);
}

uint32_t TStoreClassesRoot::CreateKey(const std::string& path) {
    platform::TRegistry reg(platform::KEY_ALL_ACCESS);
    reg.SetRootKey(platform::HKEY_CLASSES_ROOT);
    // Any failure to open or create the key is reported as access denied.
    return reg.OpenKey("\\" + path, true) ? 0 : ERROR_ACCESS_DENIED;
}

uint32_t TStoreClassesRoot::SetValue(const std::string& path, const std::string& name, const std::string& data) {
    platform::TRegistry reg(platform::KEY_ALL_ACCESS);
    reg.SetRootKey(platform::HKEY_CLASSES_ROOT);
    // The key must already exist, because it is not created here.
    if (!reg.OpenKey("\\" + path, false)) return ERROR_FILE_NOT_FOUND;
    try {
        reg.WriteString(name, data);
    } catch (const platform::ERegistryException&) {
        return ERROR_ACCESS_DENIED;
    }
    return 0;
}

uint32_t TStoreClassesRoot::DeleteTree(const std::string& path) {
    platform::TRegistry reg(platform::KEY_ALL_ACCESS);
    reg.SetRootKey(platform::HKEY_CLASSES_ROOT);
    // A missing key reports file-not-found, which DeleteRegistration counts as success.
    if (!reg.KeyExists("\\" + path)) return ERROR_FILE_NOT_FOUND;
    return reg.DeleteKey("\\" + path) ? 0 : ERROR_ACCESS_DENIED;
}

// Returns a copy whose pointers still refer to the default statics.
TEnvironment DefaultEnvironment() { return DefaultStorage(); }

void SetEnvironment(const TEnvironment* env) { g_environment = env; }

std::string ClassKey() { return std::string("CLSID\\") + kClassId; }

// Deleting before writing removes the subkeys of any earlier version, so only the current version
// key remains.
HRESULT Register(const TEnvironment& env) {
    std::string plugIn;
    TFileVersion version;
    HRESULT hr = Locate(env, plugIn);
    if (hr == S_OK) hr = ReadVersion(env, plugIn, version);
    if (hr == S_OK) hr = DeleteRegistration(env);
    if (hr == S_OK) hr = WriteRegistration(env, plugIn, version);
    return hr;
}

// Unregistering still needs the plug-in beside the library. If Locate fails, its error is returned
// and nothing is deleted.
HRESULT Unregister(const TEnvironment& env) {
    std::string plugIn;
    HRESULT hr = Locate(env, plugIn);
    if (hr == S_OK) hr = DeleteRegistration(env);
    return hr;
}

} // namespace ostrel

extern "C" {

// Both exports go through Current, so a test can swap the environment through SetEnvironment. The
// HRESULT is returned as int32_t.
__attribute__((visibility("default"))) int32_t DllRegisterServer() { return ostrel::Register(ostrel::Current()); }

__attribute__((visibility("default"))) int32_t DllUnregisterServer() { return ostrel::Unregister(ostrel::Current()); }

}
