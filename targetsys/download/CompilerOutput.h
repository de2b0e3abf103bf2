#pragma once
// The writer of the compiler output: memory segments, property segments and data blocks are
// collected as items; the list sections that lead from "Device" down to each item are derived
// from the names, and all sections are written into a memory stream, the text the segment
// readers take apart again. TCompilerLog is the writer's time-stamped log file.
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/Stream.h"

namespace holmar {

class TCompilerLog {
public:
    TCompilerLog(std::string sFile, bool bEnabled);
    ~TCompilerLog();
    TCompilerLog(const TCompilerLog&) = delete;
    TCompilerLog& operator=(const TCompilerLog&) = delete;

    // "yyyy-mm-dd hh:mm:ss,0cc" with the clock's hundredths in the last field.
    std::string MakeZeit() const;
    static std::string MakeZeit(const std::tm& t, unsigned hundredths);
    void LogNew();
    bool LogWrite(const std::string& sLine);
    // Starts the file anew.
    void New();
    void Write(const std::string& sText);
    void Dump(const uint8_t* pData, const uint8_t* pPatch, unsigned cbCount, uint32_t dwAddr);
    void Dump(const uint8_t* pData, unsigned cbCount, uint32_t dwAddr);
    void PhysAddr(uint16_t w);

    std::string sFile;
    bool bEnabled;
    std::string sEinrueckung;

private:
    std::string Header() const;
    void WriteRaw(const std::string& sText);
};

class TCompilerOutputBasis {
public:
    TCompilerOutputBasis(TCompilerLog* pLog, std::string sName) : pLog(pLog), sName(std::move(sName)) {}
    virtual ~TCompilerOutputBasis() = default;
    void AddData(const std::vector<std::string>& lines);
    void LoadFromFile(const std::string& sFile);
    void BuildStartMarke(std::vector<std::string>& out) const { out.push_back("<" + sName + ">"); }
    void BuildEndeMarke(std::vector<std::string>& out) const { out.push_back("</" + sName + ">"); }
    static void BuildNewLine(std::vector<std::string>& out) { out.emplace_back(); }
    virtual void Build(std::vector<std::string>& out) = 0;

    TCompilerLog* pLog;
    std::string sName;
    std::vector<std::string> Lines;
};

class TCompilerOutputList : public TCompilerOutputBasis {
public:
    using TCompilerOutputBasis::TCompilerOutputBasis;
    void Add(const std::string& s) { Members.push_back(s); }
    void Build(std::vector<std::string>& out) override;
    std::vector<std::string> Members;
};

class TCompilerOutputData : public TCompilerOutputBasis {
public:
    TCompilerOutputData(TCompilerLog* pLog, std::string sName, const std::vector<std::string>* pLines);
    void Build(std::vector<std::string>& out) override;
};

class TCompilerOutputMemory : public TCompilerOutputBasis {
public:
    TCompilerOutputMemory(TCompilerLog* pLog, std::string sName, uint32_t dwStart, uint32_t dwEnd, uint32_t dwOffset,
                          uint8_t eInit, uint8_t bInit, uint32_t dwPagePerCluster, uint32_t dwPageSize);
    void Add(const std::string& s) { Lines.push_back(s); }
    void Build(std::vector<std::string>& out) override;
    std::string Descriptor() const;
    uint32_t dwStart, dwEnd, dwOffset;
    uint8_t eInit, bInit;
    uint32_t dwPagePerCluster, dwPageSize;
};

class TCompilerOutputProperty : public TCompilerOutputBasis {
public:
    TCompilerOutputProperty(TCompilerLog* pLog, std::string sName, const std::vector<std::string>* pLines,
                            std::string sMask, int32_t iPid, uint32_t dwStart, uint32_t dwEnd);
    void Build(std::vector<std::string>& out) override;
    std::string Descriptor() const;
    std::string sMask;
    int32_t iPid;
    uint32_t dwStart, dwEnd;
};

class TCompilerOutput {
public:
    explicit TCompilerOutput(TCompilerLog* pLog = nullptr) : pLog(pLog) {}
    ~TCompilerOutput();
    TCompilerOutput(const TCompilerOutput&) = delete;
    TCompilerOutput& operator=(const TCompilerOutput&) = delete;

    void FreeListen();
    void AddData(const std::string& sName, const std::vector<std::string>& lines);
    void AddMemory(const std::string& sName, uint32_t dwStart, uint32_t dwEnd, uint32_t dwOffset, uint8_t eInit,
                   uint8_t bInit, uint32_t dwPagePerCluster, uint32_t dwPageSize);
    void AddProperty(const std::string& sName, const std::vector<std::string>& lines, const std::string& sMask,
                     int32_t iPid, uint32_t dwStart, uint32_t dwEnd);
    // False when the path holds no "/"; else the text before the last "/" and the (at most 999
    // characters) after it.
    static bool Split(const std::string& sPath, std::string& sPrefix, std::string& sLast);
    TCompilerOutputList* FindList(const std::string& sName);
    TCompilerOutputMemory* FindMemory(const std::string& sName);
    void ggfAddToList(const std::string& sName);
    void AddToList(TCompilerOutputBasis* pItem) { ggfAddToList(pItem->sName); }
    void BuildLists();
    void BuildOutput(std::vector<std::string>& out);
    // Writes the whole compiler output, lines ended by CR LF, into the emptied stream.
    void Build(platform::TMemoryStream* pStream);

    TCompilerLog* pLog;
    std::vector<std::unique_ptr<TCompilerOutputList>> ListItems;
    std::vector<std::unique_ptr<TCompilerOutputProperty>> PropertyItems;
    std::vector<std::unique_ptr<TCompilerOutputMemory>> MemoryItems;
    std::vector<std::unique_ptr<TCompilerOutputData>> DataItems;
};

} // namespace holmar
