#pragma once
// Download procedures of the ADM1 kind: a program of 16-byte steps (connect, writes, end) and a
// chain of image segments with the bytes and masks the steps refer to, handed to the
// engineering tool as one request that it runs on the bus.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "etsclient/Ets2Cdi.h"

namespace holmar {

class TZielsystem;
class IEtsClient;

// The failed restart of the tool's bus communication after a failed run.
class E_ADM1 {
public:
    explicit E_ADM1(std::string s) : sText(std::move(s)) {}
    std::string sText;
};

class TADM1_Programm {
public:
    static constexpr unsigned kStep = 16;
    // Room for n steps after the head.
    explicit TADM1_Programm(uint32_t n);
    virtual ~TADM1_Programm() = default;

    void NextBefehl();
    void SetAddr16(uint32_t dwAddress, uint32_t cbData);
    void SetAddr16Direct(uint32_t dwAddress, uint32_t cbData);
    void SetAddr20(uint32_t dwAddress, uint32_t cbData);
    void Connect();
    void End();
    void WriteVerify(uint32_t dwAddress, uint32_t cbData);
    void WriteVerifyUserMem(uint32_t dwAddress, uint32_t cbData);
    void WriteDirect(uint32_t dwAddress, uint32_t cbData, const uint8_t* Data);
    void WriteDirect(uint32_t dwAddress, uint8_t value);
    void WriteDirectUserMem(uint32_t dwAddress, uint32_t cbData, const uint8_t* Data);

    const uint8_t* Steps() const { return array_.data(); }
    uint32_t Index() const { return index_; }
    uint32_t Capacity() const { return capacity_; }
    // The 16 bytes of step i (0 = the head).
    std::vector<uint8_t> Step(uint32_t i) const;

    std::string sError;

protected:
    [[noreturn]] void Fail(int line, const char* func, const std::string& text);
    uint8_t* Current() { return array_.data() + size_t(index_) * kStep; }

private:
    uint32_t capacity_;
    uint32_t index_ = 0;
    std::vector<uint8_t> array_;
};

class TADM1_Segment {
public:
    TADM1_Segment(uint16_t wKind, uint32_t dwStartAddr, uint32_t dwEndAddr);
    TADM1_Segment(const TADM1_Segment&) = delete;
    TADM1_Segment& operator=(const TADM1_Segment&) = delete;

    uint32_t Add(uint32_t dwAddress, uint32_t cbData, const uint8_t* Data, const uint8_t* Mask);
    uint32_t Add(uint32_t dwAddress, uint8_t value);
    // Links a segment (taken over) behind the last one of the chain.
    void Append(std::unique_ptr<TADM1_Segment> next);

    esmund::EIB_DOWNLOAD_IMAGE_SEGMENT* Record() { return &record_; }
    uint16_t Kind() const { return wKind; }
    uint32_t Length() const { return length_; }
    TADM1_Segment* Next() const { return next_.get(); }

    std::string sError;

private:
    [[noreturn]] void Fail(int line, const char* func, const std::string& text);
    std::unique_ptr<TADM1_Segment> next_;
    uint16_t wKind;
    uint32_t dwStartAddr, dwEndAddr;
    uint32_t length_;
    std::vector<uint8_t> data_, mask_;
    esmund::EIB_DOWNLOAD_IMAGE_SEGMENT record_;
};

class TADM1 : public TADM1_Programm {
public:
    explicit TADM1(uint32_t n) : TADM1_Programm(n) {}
    void AddSegment(std::unique_ptr<TADM1_Segment> segment);
    TADM1_Segment* FirstSegment() const { return first_.get(); }
    // Runs the program through the tool: true done, false a failed run the caller may repeat.
    bool Ausfuehrung(TZielsystem* pZs);
    void AfterEibErrorProcedure(IEtsClient* pCdi);

    uint32_t dwRestartPause = 5000;
    // The tool's result of the last run.
    int iErgebnis = 0;

private:
    std::unique_ptr<TADM1_Segment> first_;
};

} // namespace holmar
