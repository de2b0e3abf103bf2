#pragma once
// The download library's settings.
//
// IDyraSettings is what the library's parts read and write: one key of a section with a default.
// TMyRegistryDyraCl implements it over the two files the library shares with the main program,
//   <Common AppData>/Torvin/Olvane/<distributor>/Global2.ini   machine-wide
//   <Local AppData>/Torvin/Olvane/<distributor>/Local.ini      per user
// with one rule for every read: a key comes from Local.ini when that file has it and both files
// carry the same [Version] Version (Global2.ini 1 and Local.ini 0 when missing), otherwise from
// Global2.ini. Writes go to Local.ini.
//
// A one-shot request flag (ConsumeFlag) is different: it is used up in both files, so neither the
// version rule nor the main program's start-up copy of Global2.ini's keys into Local.ini can bring
// it back.
// TMapDyraSettings holds the settings in memory for tests.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "app/include/MyRegistry.h"

namespace istren {

class IDyraSettings {
public:
    virtual ~IDyraSettings() = default;
    virtual std::string ReadString(const std::string& section, const std::string& key, const std::string& def) = 0;
    virtual bool ReadBool(const std::string& section, const std::string& key, bool def) = 0;
    virtual int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) = 0;
    virtual void WriteInteger(const std::string& section, const std::string& key, int32_t value) = 0;
    virtual void WriteBool(const std::string& section, const std::string& key, bool value) = 0;
    // Marks a one-shot request flag as used: afterwards it reads false.
    virtual void ConsumeFlag(const std::string& section, const std::string& key) = 0;
};

// Settings held in memory: a key that was not set gives its default.
class TMapDyraSettings : public IDyraSettings {
public:
    void Set(const std::string& section, const std::string& key, std::string value) {
        values_[{section, key}] = std::move(value);
    }
    // The stored text, or nullptr.
    const std::string* Get(const std::string& section, const std::string& key) const;
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) override;
    bool ReadBool(const std::string& section, const std::string& key, bool def) override;
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) override;
    void WriteInteger(const std::string& section, const std::string& key, int32_t value) override;
    void WriteBool(const std::string& section, const std::string& key, bool value) override;
    void ConsumeFlag(const std::string& section, const std::string& key) override;

private:
    std::map<std::pair<std::string, std::string>, std::string> values_;
};

// The settings store over Global2.ini and Local.ini, with the registry access of TMyRegistryCl.
// Every typed operation takes a file name: with use files it is ignored and the file rule
// applies, without use files the named file is used.
class TMyRegistryDyraCl : public anvira::TMyRegistryCl, public IDyraSettings {
public:
    // With use files: finds both files and compares their versions. Throws EConfigDataDyraCl
    // when the common or the local application-data folder is missing, or Local.ini's folder
    // cannot be created.
    TMyRegistryDyraCl(const std::string& distributor, bool useFiles);
    // The same, the registry opened with the given access mask (KEY_READ for registry reads).
    TMyRegistryDyraCl(const std::string& distributor, uint32_t access, bool useFiles);

    // True when the text read is not empty.
    bool ReadString(const std::string& file, const std::string& section, const std::string& key,
                    std::string& value, const std::string& def);
    bool ReadInteger(const std::string& file, const std::string& section, const std::string& key, int32_t& value,
                     int32_t def);
    // A stored integer other than 0 is true.
    bool ReadBool(const std::string& file, const std::string& section, const std::string& key, bool& value, bool def);
    bool WriteInteger(const std::string& file, const std::string& section, const std::string& key, int32_t value);
    // Writes "1" or "0".
    bool WriteBool(const std::string& file, const std::string& section, const std::string& key, bool value);
    // True when the file has the key, also with an empty value. With use files an empty file
    // name means Local.ini.
    bool KeyExists(const std::string& file, const std::string& section, const std::string& key);

    // IDyraSettings: the typed operations with the file rule.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) override;
    bool ReadBool(const std::string& section, const std::string& key, bool def) override;
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) override;
    void WriteInteger(const std::string& section, const std::string& key, int32_t value) override;
    void WriteBool(const std::string& section, const std::string& key, bool value) override;
    // Writes "0" into Local.ini and, where Global2.ini holds the key, into Global2.ini too.
    void ConsumeFlag(const std::string& section, const std::string& key) override;

    bool UseFiles() const { return useFiles_; }
    bool VersionDiffers() const { return versionDiffers_; }
    const std::string& LocalFile() const { return localFile_; }
    const std::string& GlobalFile() const { return globalFile_; }

    // The distributor's folder level: a name that would lead out of the product folder (a path
    // separator, "." or "..") gives "Default", the folder the main program then uses as well.
    static std::string DistributorFolder(const std::string& distributor);

    static constexpr const char* kShellFoldersKey =
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    static constexpr const char* kNoEntry = "##kein Eintrag gefunden##";

private:
    void FindFiles(const std::string& distributor);
    // The file a typed read takes its value from.
    std::string ReadFileFor(const std::string& file, const std::string& section, const std::string& key);

    bool versionDiffers_ = true;
    std::string localFile_;
    std::string globalFile_;
    bool useFiles_;
};

} // namespace istren
