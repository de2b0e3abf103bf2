#pragma once
// The program settings. They are read once at start from two settings files below the shell
// folders (ShellFolders.h), in the maker's folder, the program's folder and a folder named by
// the distributor:
//   <Common AppData>/Torvin/Olvane/<distributor>/Global2.ini   machine-wide, from the installation
//   <Local AppData>/Torvin/Olvane/<distributor>/Local.ini      per user, overrides Global2.ini
// The distributor name is [Distributor] Name of Publisher.ini in the program's folder ("Default").
// Settings-file errors are never reported: reads fall back to their defaults, failed writes are
// ignored. Only a folder that cannot be found or created raises EConfigDataCl.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "app/project/SecretDefaults.h"

class EConfigDataCl : public platform::Exception {
public:
    using platform::Exception::Exception;
};

class TConfigData {
public:
    // Built-in values of the secret protection shared with the display device; the settings
    // [Encryption] AesKey and AesIV of Global2.ini replace them.
    static constexpr const char* kDefaultAesKey = anvira::kDefaultSecretKey;   // 32 characters
    static constexpr const char* kDefaultAesIV = anvira::kDefaultSecretIv;     // 16 characters
    static constexpr size_t kAesKeyLength = 32;
    static constexpr size_t kAesIVLength = 16;
    // Upper limit of the language list, whatever [Sprache] Count says.
    static constexpr int kMaxLanguages = 1000;

    TConfigData();

    // Finds the folders: the paths of Global2.ini and Local.ini, the data folder; creates the
    // folder of Local.ini. programFile is the running program's full path (Publisher.ini lies in
    // its folder). Raises EConfigDataCl.
    void InitFolders(const std::string& programFile, std::string& global2Ini, std::string& localIni);
    // The distributor name found by the last InitFolders (read next to the running program before that).
    std::string GetDistributorFolder();

    // InitFolders, every setting, then the refresh of the download library's keys in Local.ini.
    void Load(const std::string& programFile);
    // InitFolders, then window size and zoom into Local.ini and WaitRemoteTouchTime into Global2.ini.
    void Save(const std::string& programFile);

    // True when [Version] Version of the two files differ (each read with default 1).
    bool VersionChanged(const std::string& global2Ini, const std::string& localIni);
    // Copies the download library's keys from Global2.ini into Local.ini ("---" for a missing key).
    void CopyDownloadKeys(bool versionChanged, const std::string& global2Ini, const std::string& localIni);

    int32_t GetWidth() const { return width_; }
    void SetWidth(int32_t v) { Store(width_, v); }
    int32_t GetHeight() const { return height_; }
    void SetHeight(int32_t v) { Store(height_, v); }
    bool GetCBPwd() const { return cbPwd_; }
    void SetCBPwd(bool v) { Store(cbPwd_, v); }
    bool GetShowLog() const { return showLog_; }
    void SetShowLog(bool v) { Store(showLog_, v); }
    bool GetShwTiming() const { return shwTiming_; }
    void SetShwTiming(bool v) { Store(shwTiming_, v); }
    bool GetShowDLAddr() const { return showDLAddr_; }
    void SetShowDLAddr(bool v) { Store(showDLAddr_, v); }
    bool GetUseRemoteBusyFlag() const { return useRemoteBusyFlag_; }
    void SetUseRemoteBusyFlag(bool v) { Store(useRemoteBusyFlag_, v); }
    bool GetShowExceptionXPortTunnel() const { return showExceptionTunnel_; }
    void SetShowExceptionXPortTunnel(bool v) { Store(showExceptionTunnel_, v); }
    bool GetShowExceptionXPortProtocol() const { return showExceptionProtocol_; }
    void SetShowExceptionXPortProtocol(bool v) { Store(showExceptionProtocol_, v); }
    bool GetShowExceptionXPortHexData() const { return showExceptionHexData_; }
    void SetShowExceptionXPortHexData(bool v) { Store(showExceptionHexData_, v); }
    int32_t GetZoom() const { return zoom_; }
    void SetZoom(int32_t v) { Store(zoom_, v); }
    int32_t GetTimeoutRemote() const { return timeoutRemote_; }
    void SetTimeoutRemote(int32_t v) { Store(timeoutRemote_, v); }
    int32_t GetTimeoutConfig() const { return timeoutConfig_; }
    void SetTimeoutConfig(int32_t v) { Store(timeoutConfig_, v); }
    int32_t GetTimeoutFirmware() const { return timeoutFirmware_; }
    void SetTimeoutFirmware(int32_t v) { Store(timeoutFirmware_, v); }
    int32_t GetWaitRemoteTouchTime() const { return waitRemoteTouchTime_; }
    void SetWaitRemoteTouchTime(int32_t v) { Store(waitRemoteTouchTime_, v); }

    // The stored [Sprache] Count, not the length of the lists.
    int32_t GetLanguageCount() const { return languageCount_; }
    void SetLanguageCount(int32_t v) { Store(languageCount_, v); }
    // "---" for an index outside the list.
    std::string GetLanguageName(int index) const { return At(languageNames_, index); }
    void AddLanguageName(const std::string& name) { languageNames_.push_back(name); }
    void ClearLanguageNames() { languageNames_.clear(); }
    std::string GetLanguageExt(int index) const { return At(languageExts_, index); }
    void AddLanguageExt(const std::string& ext) { languageExts_.push_back(ext); }
    void ClearLanguageExts() { languageExts_.clear(); }

    const std::string& GetTitle() const { return title_; }
    void SetTitle(const std::string& v) { Store(title_, v); }
    const std::string& GetCopyright() const { return copyright_; }
    void SetCopyright(const std::string& v) { Store(copyright_, v); }
    const std::string& GetPatchText() const { return patchText_; }
    void SetPatchText(const std::string& v) { Store(patchText_, v); }
    // The preview's image folder: data folder + [Display] PathImages + "/".
    const std::string& GetPathImages() const { return pathImages_; }
    void SetPathImages(const std::string& v) { Store(pathImages_, v); }
    int32_t GetHardwareId1() const { return hardwareId1_; }
    void SetHardwareId1(int32_t v) { Store(hardwareId1_, v); }
    int32_t GetHardwareId2() const { return hardwareId2_; }
    void SetHardwareId2(int32_t v) { Store(hardwareId2_, v); }
    int32_t GetHardwareId3() const { return hardwareId3_; }
    void SetHardwareId3(int32_t v) { Store(hardwareId3_, v); }

    // AES-256 key (32 bytes) and CBC initialisation vector (16 bytes) of the secrets; a setter
    // refuses a value of another length and returns false.
    const std::string& GetAesKey() const { return aesKey_; }
    bool SetAesKey(const std::string& v);
    const std::string& GetAesIV() const { return aesIV_; }
    bool SetAesIV(const std::string& v);
    // After Load: empty, or the message naming the [Encryption] setting whose length is wrong.
    // Such a key cannot be used, so the program does not start with it.
    const std::string& EncryptionProblem() const { return encryptionProblem_; }

    // <Common AppData>/Torvin/Olvane/<distributor>/, set by InitFolders.
    const std::string& GetDataFolder() const { return dataFolder_; }

private:
    template <typename T>
    static void Store(T& field, const T& v) {
        if (field != v) field = v;
    }
    static std::string At(const std::vector<std::string>& list, int index);
    std::string ReadDistributor(const std::string& programFile);

    int32_t width_ = 640;
    int32_t height_ = 480;
    std::string commonFolderPattern_;
    std::string localFolderPattern_;
    std::string title_;
    std::string copyright_;
    std::string patchText_;
    std::string pathImages_;
    int32_t zoom_ = 1;
    int32_t hardwareId1_ = 1;
    int32_t hardwareId2_ = 1;
    int32_t hardwareId3_ = 1;
    bool cbPwd_ = false;
    bool showLog_ = false;
    int32_t timeoutRemote_ = 10000;
    int32_t timeoutConfig_ = 10000;
    int32_t timeoutFirmware_ = 10000;
    int32_t waitRemoteTouchTime_ = 100;
    bool shwTiming_ = false;
    bool showDLAddr_ = false;
    bool useRemoteBusyFlag_ = false;
    bool showExceptionTunnel_ = false;
    bool showExceptionProtocol_ = false;
    bool showExceptionHexData_ = false;
    int32_t languageCount_ = 0;
    std::vector<std::string> languageNames_;
    std::vector<std::string> languageExts_;
    std::string dataFolder_;
    std::string distributor_;
    bool distributorKnown_ = false;
    std::string aesKey_ = kDefaultAesKey;
    std::string aesIV_ = kDefaultAesIV;
    std::string encryptionProblem_;
};
