#pragma once
// Registration of the plug-in adapter class: the class id key below the classes root with the
// .NET runtime as its in-process server and the plug-in assembly's identity and file.
//
// What the exports reach outside themselves (their own file path, the assembly's version
// resource, the engineering tool's logging object, the registry) goes through TEnvironment so
// that tests can put their own in.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);

// Win32 error codes used here.
inline constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr uint32_t ERROR_PATH_NOT_FOUND = 3;
inline constexpr uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr uint32_t ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr uint32_t ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;

// 0 stays success, a positive code becomes a Win32 HRESULT, a negative value passes unchanged.
HRESULT HResultFromWin32(int32_t code);
// As the locating and version steps turn a last error into a result: 0 gives fallback.
HRESULT HResultOfLastError(uint32_t lastError, HRESULT fallback);

// Fixed values of the registration.
inline constexpr const char* kClassId = "{000B8A16-FD82-4319-88A9-29EBBAF186DE}";
inline constexpr const char* kClassName = "Tamsin.EtsInterface.ZembraPlugInAdapter";
inline constexpr const char* kPlugInFile = "Tamsin.dll";
inline constexpr const char* kCategoryId = "{62C8FE65-4EBB-45e7-B440-6E39B2CDBF29}";
inline constexpr const char* kServer = "mscoree.dll";
inline constexpr const char* kThreadingModel = "Both";
inline constexpr const char* kRuntimeVersion = "v2.0.50727";
inline constexpr const char* kPublicKeyToken = "8f3c21d07a6e4b95";
inline constexpr const char* kModuleName = "Ostrel";
// Wide characters of the buffer the assembly text and the code base are built in, terminator
// included.
inline constexpr size_t kTextBufferSize = 258;

struct TFileVersion {
    uint16_t major = 0, minor = 0, release = 0, build = 0;
};
std::string VersionText(const TFileVersion& v);                         // "1.2.3.4"
std::string AssemblyText(const TFileVersion& v);
// "file:///" + the path with backslashes as slashes; the leading slash of an absolute POSIX path
// is the third slash of the prefix, so the result is a well-formed file URL.
std::string CodeBase(const std::string& path);
// UTF-16 units of a UTF-8 text (a stray byte counts one).
size_t WideLength(const std::string& utf8);

// The file version from a plug-in file's version resource.
class IVersionReader {
public:
    virtual ~IVersionReader() = default;
    // nullopt with lastError set when the file has no version resource or cannot be read.
    virtual std::optional<TFileVersion> ReadFileVersion(const std::string& path, uint32_t& lastError) = 0;
};

// Reads the fixed file-version block of a PE version resource (found by its signature).
class TPeVersionReader : public IVersionReader {
public:
    std::optional<TFileVersion> ReadFileVersion(const std::string& path, uint32_t& lastError) override;
};

// The engineering tool's logging object, once created.
class ILogObject {
public:
    virtual ~ILogObject() = default;
    virtual void SetModule(const std::string& module) = 0;    // the reporting module
    virtual void Write(int kind, const std::string& text) = 0;
};

// Keeps what it is told, for tests.
class TRecordingLog : public ILogObject {
public:
    struct Entry {
        std::string module;
        int kind;
        std::string text;
    };
    void SetModule(const std::string& module) override { module_ = module; }
    void Write(int kind, const std::string& text) override { entries.push_back({module_, kind, text}); }
    std::vector<Entry> entries;

private:
    std::string module_;
};

// The classes root of the registry, by key path below it. Results are Win32 error codes.
class IClassesRoot {
public:
    virtual ~IClassesRoot() = default;
    virtual bool KeyExists(const std::string& path) = 0;
    virtual uint32_t CreateKey(const std::string& path) = 0;
    virtual uint32_t SetValue(const std::string& path, const std::string& name, const std::string& data) = 0;
    // Deletes the key with everything below it; ERROR_FILE_NOT_FOUND when it is not there.
    virtual uint32_t DeleteTree(const std::string& path) = 0;
};

// HKEY_CLASSES_ROOT of the program's registry store.
class TStoreClassesRoot : public IClassesRoot {
public:
    bool KeyExists(const std::string& path) override;
    uint32_t CreateKey(const std::string& path) override;
    uint32_t SetValue(const std::string& path, const std::string& name, const std::string& data) override;
    uint32_t DeleteTree(const std::string& path) override;
};

struct TEnvironment {
    // The full path of this library's own file; nullopt with lastError set on failure.
    std::function<std::optional<std::string>(uint32_t& lastError)> modulePath;
    IVersionReader* versionReader = nullptr;
    // Creates the logging object (which stays the provider's); nullptr when it cannot be created,
    // and nothing is reported then.
    std::function<ILogObject*()> createLog;
    IClassesRoot* classesRoot = nullptr;
};

// The environment of the library's file, the PE version reader, no logging object and the
// registry store.
TEnvironment DefaultEnvironment();
// The environment the exports use from now on; nullptr returns to the default.
void SetEnvironment(const TEnvironment* env);

// The class id key below the classes root.
std::string ClassKey();

HRESULT Register(const TEnvironment& env);
HRESULT Unregister(const TEnvironment& env);

} // namespace ostrel
