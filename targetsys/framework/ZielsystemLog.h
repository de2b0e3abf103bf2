#pragma once
// The trace file of a target system: one time-stamped line per event, the file opened,
// appended and closed for every line so that it can be read while a download runs.
#include <cstdint>
#include <ctime>
#include <string>

namespace holmar {

class THexFileData;

class TZielsystemLog {
public:
    TZielsystemLog(std::string sFile, bool bEnabled);
    ~TZielsystemLog();
    TZielsystemLog(const TZielsystemLog&) = delete;
    TZielsystemLog& operator=(const TZielsystemLog&) = delete;

    // "yyyy-mm-dd hh:mm:ss,ccc" of the local time; the last field in steps of 10 ms.
    std::string MakeZeit() const;
    static std::string MakeZeit(const std::tm& t, unsigned ms);

    void LogNew();
    bool LogWrite(const std::string& sLine);
    // One line: time stamp, ": ", the indent, the text with runs of blanks or tabs folded to
    // one blank and runs of line breaks to " | ".
    void Write(const std::string& sText);
    static std::string Fold(const std::string& sText);

    // Rows of 16 bytes from dwAddr on, with '+'/'-' patch flags or without.
    void Dump(const uint8_t* pData, const uint8_t* pPatch, unsigned cbCount, uint32_t dwAddr);
    void Dump(const uint8_t* pData, unsigned cbCount, uint32_t dwAddr);
    // An image: a header line with its name, then rows of its bytes with their patch flags and
    // the bytes as characters; wPageSize bytes from dwAddrStart, or the whole image. Addresses
    // outside the image raise the image's range error.
    void Dump(THexFileData* pData, uint32_t dwAddrStart, uint16_t wPageSize);
    void Dump(THexFileData* pData);

    void EibLibResult(int r);
    void EibResult(int r);
    void RS232Result(int r);
    void PhysAddr(uint16_t w);
    void EibReadUserMemBlock(const uint8_t* pDaten, uint32_t BufStart, uint32_t MemStart, uint32_t MemEnde);
    void EibWriteUserMemBlock(const uint8_t* pDaten, uint32_t BufStart, uint32_t MemStart, uint32_t MemEnde,
                              const uint8_t* pPatch);
    void EibReadEibProperty(const uint8_t* pBuffer, uint16_t wObjectIdx, uint16_t wPropertyID, uint16_t wStartIndex,
                            uint16_t cElements, uint16_t cbElement, uint32_t cbBuffer);
    void EibWriteEibCtrlProperty(const uint8_t* pBuffer, uint16_t wObjectIdx, uint16_t wPropertyID, uint8_t bExpected);
    void EibExecuteProcedure(const void* hWnd, uint16_t wPa, int bLocal, const void* pProc, const void* pImage);
    void RS232SendData(const uint8_t* pDaten, uint32_t dwSize);
    void RS232ReceiveData(const uint8_t* pDaten, uint32_t dwSize);

    bool Enabled() const { return bEnabled; }
    const std::string& File() const { return sFile; }

    std::string sFile;
    bool bEnabled;
    std::string sEinrueckung;  // indent of every line; callers extend it by two blanks and restore it

private:
    // A line of our own making whose blanks are its layout: written unfolded.
    void WriteRaw(const std::string& sText);
    // Writes one line with the indent extended by two blanks.
    void Indented(const std::string& sText);
    void DumpRows(const uint8_t* pData, const uint8_t* pPatch, unsigned cbCount, uint32_t dwAddr);
    void DumpImage(THexFileData* pData, uint32_t dwAddrStart, uint32_t cbCount);
    std::string Header() const;
};

// Extends the log's indent by two blanks for its lifetime.
class TLogIndent {
public:
    explicit TLogIndent(TZielsystemLog* log) : log_(log), saved_(log ? log->sEinrueckung : std::string()) {
        if (log_) log_->sEinrueckung += "  ";
    }
    ~TLogIndent() {
        if (log_) log_->sEinrueckung = saved_;
    }
    TLogIndent(const TLogIndent&) = delete;
    TLogIndent& operator=(const TLogIndent&) = delete;

private:
    TZielsystemLog* log_;
    std::string saved_;
};

} // namespace holmar
