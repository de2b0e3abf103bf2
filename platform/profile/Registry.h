#pragma once
// A file-backed registry in the manner of the class library's registry accessor: keys as
// backslash paths below a root, string values by name, names without regard to case.
//
// The store is one text file in the REGEDIT4 layout ([HKEY_CURRENT_USER\Software\...] headers,
// "name"="data" lines, @ for the unnamed value), at ANVIRA_REGISTRY_FILE or by default at
// $XDG_CONFIG_HOME/anvira/registry.reg. It is read anew by every operation and saved through a
// temporary file; a missing store is an empty registry.
//
// The key "SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders" (and "User Shell
// Folders") is not stored: below HKEY_LOCAL_MACHINE its values "Common AppData" and
// "Common Documents", below HKEY_CURRENT_USER "Local AppData" and "Personal" are the mapped
// shell folders (ShellFolders.h); a folder that is not configured reads as a missing value.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"

namespace platform {

using HKEY = uintptr_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;

// Access rights; only query, set and create are checked.
inline constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr uint32_t KEY_READ = 0x20019;
inline constexpr uint32_t KEY_WRITE = 0x20006;
inline constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

class TRegistry {
public:
    TRegistry() : TRegistry(KEY_ALL_ACCESS) {}
    explicit TRegistry(uint32_t access) : access_(access) {}
    ~TRegistry() { CloseKey(); }
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey() const { return root_; }
    // Closes an open key first. An unknown root makes every later operation fail.
    void SetRootKey(HKEY root);
    uint32_t Access() const { return access_; }
    void SetAccess(uint32_t access) { access_ = access; }

    // Opens key (absolute with a leading backslash, else below the open key); with canCreate
    // and create rights a missing key is created. False when it does not exist or cannot be made.
    bool OpenKey(const std::string& key, bool canCreate);
    bool OpenKeyReadOnly(const std::string& key);
    void CloseKey();
    bool HasOpenKey() const { return open_; }
    // Path of the open key below the root, without leading backslash.
    const std::string& CurrentPath() const { return current_; }

    bool KeyExists(const std::string& key) const;
    bool ValueExists(const std::string& name) const;
    // The value of the open key; empty when it is missing (or no key is open).
    std::string ReadString(const std::string& name) const;
    // Raises ERegistryException when no key is open, the access lacks set rights or the store
    // cannot be saved.
    void WriteString(const std::string& name, const std::string& value);
    bool DeleteValue(const std::string& name);
    // Deletes the key and everything below it.
    bool DeleteKey(const std::string& key);

    // The store file in use.
    static std::string StoreFile();

private:
    std::string Resolve(const std::string& key) const;

    HKEY root_ = HKEY_CURRENT_USER;
    uint32_t access_;
    bool open_ = false;
    std::string current_;
};

// The store's own text, exposed for its tests and fuzzer.
struct RegistryStoreKey {
    std::string path;   // "HKEY_CURRENT_USER\Software\X"
    std::vector<std::pair<std::string, std::string>> values;
};
std::vector<RegistryStoreKey> ParseRegistryStore(std::string_view text);
std::string SerializeRegistryStore(const std::vector<RegistryStoreKey>& keys);

} // namespace platform
