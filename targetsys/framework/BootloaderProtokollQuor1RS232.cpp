/*
 * Runs the same download commands over a serial line. A command is a code byte followed by fields.
 * MakeSendData frames it as STX, hex digits, a checksum and CR LF, and TransferData sends it,
 * receives the reply and retries up to MaxRepeat times. The reply is decoded by AsciiToBin and
 * checked by TestChecksumme. AckCommand accepts only a lone ACK as answer; AnswerCommand requires
 * the command code plus 0x80 and an exact data length. DataRead and DataWrite split a range into
 * blocks whose frames fit dwBufferSize.
 */
#include "targetsys/framework/BootloaderProtokollQuor1RS232.h"

#include <algorithm>
#include <vector>

#include "targetsys/framework/ByteOrder.h"
#include "targetsys/framework/Texts.h"
#include "targetsys/framework/ZielsystemRS232.h"

namespace holmar {
namespace {

// STX opens every sent frame. ACK is the one-byte answer of commands that return no data.
constexpr uint8_t STX = 0x02, ACK = 0x06;
// Size of the binary answer buffers used by AckCommand, AnswerCommand and DataWrite.
constexpr uint32_t kAnswerCapacity = 512;
// Name that TransferData uses for abort checks and for the errors it throws.
constexpr const char* kTransfer = "TBootloaderProtokollQuor1RS232::TransferData";

const std::string& Titel() { return Text(TXT_RS232_ZIELSYSTEM); }

// Refuses a range that the 3-byte fields of a command cannot carry, before anything is sent.
void Check3Byte(const char* func, uint32_t addr, uint32_t size) {
    if (!Fits3Byte(addr, size))
        ZS_THROW(Titel(), "Adressbereich \xFC" "ber 0xFFFFFF!", Format("dwAddr=0x%08X, Size=0x%08X", addr, size), func);
}

} // namespace

std::string MemoryTypName(uint8_t type) {
    switch (type) {
    case 0: return "mtDefault";
    case 1: return "mtRam";
    case 2: return "mtEeprom";
    case 3: return "mtFlash";
    case 0xFF: return "mtUndefined";
    default: return "???";
    }
}

// Reads the retry count, the pause after a failed try and the receive timeout from sSection, each
// with the default shown.
TBootloaderProtokollQuor1RS232::TBootloaderProtokollQuor1RS232(TZielsystem* owner, uint32_t bufferSize)
    : pZielsystem(owner), dwBufferSize(bufferSize) {
    TZielsystemProfile* p = owner->pProfile;
    MaxRepeat = p->ProfileRW(sSection, "MaxRepeat", uint16_t(3));
    DelayAfterRS232Error = p->ProfileRW(sSection, "DelayAfterRS232Error", uint16_t(1000));
    RS232ReceiveTimeout = p->ProfileRW(sSection, "RS232ReceiveTimeout", uint16_t(1000));
    // 0 would wait for an answer for ever, with no abort test: the default in its place.
    if (RS232ReceiveTimeout == 0) RS232ReceiveTimeout = 1000;
}

// ---- frame helpers ----

uint8_t TBootloaderProtokollQuor1RS232::Checksumme8Bit(const uint8_t* data, uint32_t len, uint8_t start) {
    // Returns start minus the byte sum, modulo 256. For example, start 0xFF over {0x41} gives
    // 0xBE. Null or empty data returns start itself.
    if (!data || len == 0) return start;
    uint8_t sum = 0;
    for (uint32_t i = 0; i < len; ++i) sum = uint8_t(sum + data[i]);
    return uint8_t(start - sum);
}

// Each byte becomes two uppercase hex digits, then the checksum follows, then CR and an optional
// LF. For example, {'A'} becomes STX "41" "BE" CR LF. Nothing is built for null or empty data.
bool TBootloaderProtokollQuor1RS232::MakeSendData(const uint8_t* data, uint32_t len, std::string& out, bool lf) {
    if (!data || len == 0) return false;
    out = std::string(1, char(STX));
    for (uint32_t i = 0; i < len; ++i) out += Format("%02X", data[i]);
    out += Format("%02X", Checksumme8Bit(data, len, 0xFF));
    out += '\r';
    if (lf) out += '\n';
    return true;
}

// A valid frame's bytes, including its own checksum byte, sum to 0xFF, so the checksum over all of
// them leaves rest 0. For example, {0x41, 0xBE} sums to 0xFF. A lone ACK passes without any sum.
bool TBootloaderProtokollQuor1RS232::TestChecksumme(const uint8_t* data, uint32_t len, uint8_t& rest) {
    if (!data || len == 0) return false;
    if (len == 1 && data[0] == ACK) return true;
    rest = Checksumme8Bit(data, len, 0xFF);
    return rest == 0;
}

// Accepts hex digits in either case. Any other character fails and leaves out unchanged.
bool TBootloaderProtokollQuor1RS232::ToNibble(uint8_t& out, char c) {
    if (c >= '0' && c <= '9') out = uint8_t(c - '0');
    else if (c >= 'A' && c <= 'F') out = uint8_t(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f') out = uint8_t(c - 'a' + 10);
    else return false;
    return true;
}

// On entry count holds the capacity of out. On success it holds the number of bytes written.
bool TBootloaderProtokollQuor1RS232::AsciiToBin(const std::string& text, uint8_t* out, uint32_t& count) {
    if (text.empty() || !out) return false;
    // A single-character reply is valid only when it is ACK, and then decodes to one ACK byte.
    if (text.size() == 1) {
        if (text[0] != char(ACK) || count < 1) return false;
        out[0] = ACK;
        count = 1;
        return true;
    }
    // An odd length cannot be split into digit pairs.
    if (text.size() % 2) return false;
    // When out is too small, count is set to the size needed and nothing is decoded. The 64-bit
    // product avoids overflow when doubling count.
    if (uint64_t(count) * 2 < text.size()) {
        count = uint32_t(text.size() / 2);
        return false;
    }
    count = 0;
    // Any character that is not a hex digit stops the decoding with false.
    for (size_t i = 0; i < text.size(); i += 2) {
        uint8_t h, l;
        if (!ToNibble(h, text[i]) || !ToNibble(l, text[i + 1])) return false;
        out[count++] = uint8_t(h << 4 | l);
    }
    return true;
}

// Drops the first byte, the function code, and the last byte, the checksum. For example, rxLen 7
// copies rx[1..5], 5 bytes. If out is too small, count is set to the size needed and nothing is
// copied.
bool TBootloaderProtokollQuor1RS232::GetBinDataFromRxData(uint8_t* out, uint32_t& count, const uint8_t* rx,
                                                          uint32_t rxLen) {
    if (!out || !rx || rxLen == 0) return false;
    if (uint64_t(count) + 2 < rxLen) {
        count = rxLen - 2;
        return false;
    }
    // A lone ACK (rxLen 1) yields 0 data bytes.
    count = rxLen >= 2 ? rxLen - 2 : 0;
    std::copy(rx + 1, rx + 1 + count, out);
    return true;
}

// ---- exchange ----

bool TBootloaderProtokollQuor1RS232::TransferData(const uint8_t* tx, uint32_t txLen, uint8_t* rx, uint32_t& rxLen) {
    // Builds the frame once and sends it on every try. The reply must arrive within
    // RS232ReceiveTimeout. Result 1 from either sending or receiving becomes EBenutzerAbbruch at
    // once. Any other nonzero receive result waits DelayAfterRS232Error and tries again.
    TZielsystem& z = *pZielsystem;
    TZielsystemRS232* medium = z.pZielsystemRS232;
    if (!tx || !rx || txLen == 0 || !medium) return false;
    std::string frame;
    MakeSendData(tx, txLen, frame, true);
    std::string answer;
    // The last result starts as a failure, so that the failure text is defined even when no
    // try could run; a repeat count of 0 still makes one try.
    int result = TZielsystemRS232Basis::RS232_FAILED;
    const unsigned tries = std::max<unsigned>(1, MaxRepeat);
    bool ok = false;
    for (unsigned t = 0; t < tries && !ok; ++t) {
        z.ggfBenutzerAbbruch(kTransfer);
        z.pLog->RS232SendData(reinterpret_cast<const uint8_t*>(frame.data()), uint32_t(frame.size()));
        result = medium->SendData(frame);
        z.pLog->RS232Result(result);
        if (result == 1) throw EBenutzerAbbruch(kTransfer);
        {
            TLogIndent indent(z.pLog);
            z.pLog->Write("ReceiveData - Start");
        }
        // On entry rxLen holds the capacity of rx. After decoding it holds the number of binary
        // bytes.
        result = medium->ReceiveData(answer, RS232ReceiveTimeout);
        z.pLog->RS232ReceiveData(reinterpret_cast<const uint8_t*>(answer.data()), uint32_t(answer.size()));
        z.pLog->RS232Result(result);
        if (result == 1) throw EBenutzerAbbruch(kTransfer);
        // Only the receive result decides a retry; a send result other than 1 is logged but does
        // not stop the try.
        if (result == 0) ok = true;
        else z.Delay(DelayAfterRS232Error);
    }
    // Thrown when every try ended without a successful receive.
    if (!ok)
        ZS_THROW(Titel(), Text(TXT_KOMMUNIKATIONSFEHLER), "wRepeat >= wMaxRepeat\n" + z.pEibLibResult->Text(result),
                 kTransfer);
    if (answer.empty()) ZS_THROW(Titel(), "No data received!", "sReceiveData.IsEmpty()", kTransfer);
    // A reply that does not fit rxLen, or that holds characters other than hex digits, throws
    // instead of returning false.
    if (!AsciiToBin(answer, rx, rxLen)) ZS_THROW(Titel(), "AsciiToBin()", "No valid characters received!", kTransfer);
    uint8_t rest = 0;
    if (!TestChecksumme(rx, rxLen, rest)) ZS_THROW(Titel(), "TestChecksumme()", Format("Checksum = 0x%02X", rest), kTransfer);
    // Returns true only for ACK or the code echoed with its top bit set. For example, 'G' (0x47)
    // expects 0xC7. Any other first byte gives false, which both callers turn into an error.
    return rx[0] == ACK || rx[0] == uint8_t(tx[0] + 0x80);
}

// ---- commands ----

void TBootloaderProtokollQuor1RS232::Begin(const char* func, const std::string& sInfo, const std::string& params) {
    TZielsystem& z = *pZielsystem;
    z.pLog->Write(std::string("*** ") + func);
    if (!sInfo.empty()) z.MeterText2(sInfo);
    if (!params.empty()) {
        TLogIndent indent(z.pLog);
        z.pLog->Write(params);
    }
}

// For commands that return no data: the reply must be exactly accepted by TransferData and start
// with ACK.
void TBootloaderProtokollQuor1RS232::AckCommand(const char* func, const uint8_t* tx, uint32_t txLen) {
    uint8_t rx[kAnswerCapacity];
    uint32_t rxLen = kAnswerCapacity;
    if (!TransferData(tx, txLen, rx, rxLen)) ZS_THROW(Titel(), "Error: TransferData()", "Error: TransferData()", func);
    if (rx[0] != ACK) ZS_THROW(Titel(), "No ACK!", Format("Data: 0x%02X", rx[0]), func);
}

// For commands that return data: the first reply byte must be the command code plus 0x80. Behind
// it must come exactly cbData data bytes before the checksum; only then are they copied to data.
void TBootloaderProtokollQuor1RS232::AnswerCommand(const char* func, const uint8_t* tx, uint32_t txLen, uint8_t* data,
                                                   uint32_t cbData) {
    uint8_t rx[kAnswerCapacity];
    uint32_t rxLen = kAnswerCapacity;
    if (!TransferData(tx, txLen, rx, rxLen)) ZS_THROW(Titel(), "Error: TransferData()", "Error: TransferData()", func);
    if (rx[0] != uint8_t(tx[0] + 0x80)) ZS_THROW(Titel(), "Received wrong function!", Format("funct: 0x%02X", rx[0]), func);
    uint8_t bin[kAnswerCapacity];
    uint32_t count = kAnswerCapacity;
    if (!GetBinDataFromRxData(bin, count, rx, rxLen) || count != cbData)
        ZS_THROW(Titel(), "Wrong data size!", Format("Buffer-Size:  0x%06X\nRX-Data-Size: 0x%06X", cbData, count), func);
    std::copy(bin, bin + cbData, data);
}

// The 6 answer bytes become three words, high byte first, as in the EIB protocol.
void TBootloaderProtokollQuor1RS232::SystemInfo(const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1RS232::SystemInfo";
    Begin(f, sInfo, "");
    const uint8_t tx[] = {'@'};
    uint8_t d[6];
    AnswerCommand(f, tx, 1, d, 6);
    TZielsystem& z = *pZielsystem;
    z.System.Ist.wBootloader = uint16_t(d[0] << 8 | d[1]);
    z.System.Ist.wHardware = uint16_t(d[2] << 8 | d[3]);
    z.System.Ist.wFirmware = uint16_t(d[4] << 8 | d[5]);
    TLogIndent indent(z.pLog);
    z.pLog->Write(Format("wBootloader=0x%04X, wHardware=0x%04X, wFirmware=0x%04X", z.System.Ist.wBootloader,
                         z.System.Ist.wHardware, z.System.Ist.wFirmware));
}

void TBootloaderProtokollQuor1RS232::ApplicationStop(const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1RS232::ApplicationStop";
    Begin(f, sInfo, "");
    const uint8_t tx[] = {'A'};
    AckCommand(f, tx, 1);
}

void TBootloaderProtokollQuor1RS232::ApplicationStart(const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1RS232::ApplicationStart";
    Begin(f, sInfo, "");
    const uint8_t tx[] = {'B'};
    AckCommand(f, tx, 1);
}

// A 2-byte command: 'C' and the timeout byte.
void TBootloaderProtokollQuor1RS232::WatchdogRetrigger(uint8_t bTimeout, const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1RS232::WatchdogRetrigger";
    Begin(f, sInfo, Format("bTimeout=0x%02X, sInfo=\"%s\"", bTimeout, sInfo.c_str()));
    const uint8_t tx[] = {'C', bTimeout};
    AckCommand(f, tx, 2);
}

// The 7-byte command is 'D', then 3-byte address and 3-byte size. The 2-byte answer is read high
// byte first. A null pw is allowed.
void TBootloaderProtokollQuor1RS232::ChecksummeGet(uint16_t* pw, uint32_t dwAddr, uint32_t Size,
                                                   const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1RS232::ChecksummeGet";
    Begin(f, sInfo, Format("dwAddr=0x%06X, Size=0x%04X, sInfo=\"%s\"", dwAddr, Size, sInfo.c_str()));
    Check3Byte(f, dwAddr, Size);
    uint8_t tx[7] = {'D'};
    Put3Byte(tx + 1, dwAddr);
    Put3Byte(tx + 4, Size);
    uint8_t d[2];
    AnswerCommand(f, tx, 7, d, 2);
    const uint16_t sum = uint16_t(d[0] * 256 + d[1]);
    if (pw) *pw = sum;
    TLogIndent indent(pZielsystem->pLog);
    pZielsystem->pLog->Write(Format("wChecksumme=0x%04X", sum));
}

// A 9-byte command. Only the low byte of eInit is sent.
void TBootloaderProtokollQuor1RS232::DownloadStart(uint32_t dwAddr, uint32_t Size, TEnumDownloadInit eInit,
                                                   uint8_t bInit, const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1RS232::DownloadStart";
    Begin(f, sInfo, Format("dwAddr=0x%06X, Size=0x%04X, eInit=0x%04X, bInit=0x%02X", dwAddr, Size, unsigned(eInit), bInit));
    Check3Byte(f, dwAddr, Size);
    uint8_t tx[9] = {'E'};
    Put3Byte(tx + 1, dwAddr);
    Put3Byte(tx + 4, Size);
    tx[7] = uint8_t(eInit);
    tx[8] = bInit;
    AckCommand(f, tx, 9);
}

void TBootloaderProtokollQuor1RS232::DownloadStop(const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1RS232::DownloadStop";
    Begin(f, sInfo, "");
    const uint8_t tx[] = {'F'};
    AckCommand(f, tx, 1);
}

void TBootloaderProtokollQuor1RS232::CheckBufferSize(const char* func) const {
    // Below 6 the block size "buffer size - 5" would be 0 or wrap round.
    if (dwBufferSize < kMinBufferSize)
        ZS_THROW(Titel(), "Die Puffergr\xF6\xDF" "e des Ger\xE4ts ist zu klein!",
                 Format("ClientBufferSize = %u < %u", dwBufferSize, kMinBufferSize), func);
}

// Refuses more than 0xFF bytes before it logs the parameters. Each block is one 'G' command with
// address and count, and its answer must echo the address and carry exactly count bytes.
void TBootloaderProtokollQuor1RS232::DataRead(uint8_t* pDaten, uint32_t dwAddr, uint32_t Size, const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1RS232::DataRead";
    TZielsystem& z = *pZielsystem;
    z.pLog->Write(std::string("*** ") + f);
    if (!sInfo.empty()) z.MeterText2(sInfo);
    if (Size > 0xFF)
        ZS_THROW(Titel(), "TBootloaderProtokollQuor1RS232::DataRead\n_Size > 0xFF",
                 "TBootloaderProtokollQuor1RS232::DataRead\n_Size > 0xFF", f);
    {
        TLogIndent indent(z.pLog);
        z.pLog->Write(Format("dwAddr=0x%06X, Size=0x%04X, Info=\"%s\"", dwAddr, Size, sInfo.c_str()));
    }
    // Size 0 returns before the range and buffer checks, and sends nothing.
    if (Size == 0) return;
    Check3Byte(f, dwAddr, Size);
    CheckBufferSize(f);
    // The answer of one block: code, address, data, checksum; no more than 5 + 255 bytes.
    const uint32_t capacity = std::min<uint32_t>(dwBufferSize, Size + 5);
    // For example, dwBufferSize 64 and Size 200 give capacity 64 and blocks of 59, 59, 59 and 23
    // bytes. For Size 10 the capacity is 15 and there is one 10-byte block.
    const uint32_t largest = capacity - 5;
    std::vector<uint8_t> rx(capacity), bin(capacity);
    uint32_t addr = dwAddr, offset = 0, remaining = Size;
    while (remaining > 0) {
        const uint32_t count = std::min(remaining, largest);
        uint8_t tx[7] = {'G'};
        Put3Byte(tx + 1, addr);
        Put3Byte(tx + 4, count);
        uint32_t rxLen = capacity;
        if (!TransferData(tx, 7, rx.data(), rxLen)) ZS_THROW(Titel(), "Error: TransferData()", "Error: TransferData()", f);
        if (rx[0] != 0xC7) ZS_THROW(Titel(), "Wrong function!", "Wrong function!", f);
        uint32_t cb = capacity;
        // Its result is not tested; the size check that follows catches a reply that is too short
        // or too long.
        GetBinDataFromRxData(bin.data(), cb, rx.data(), rxLen);
        if (cb <= 3) ZS_THROW(Titel(), "Wrong data size!", Format("cbBinData <= 3\ncbBinData: 0x%06X\n", cb), f);
        uint32_t echoed = 0;
        // The first three data bytes echo the block address, and they are compared with its low 24
        // bits.
        Get3Byte(echoed, bin.data());
        if (echoed != (addr & 0xFFFFFF))
            ZS_THROW(Titel(), "Wrong address!", Format("dwAddrStart:    0x%06X\ndwAddrReceived: 0x%06X", addr, echoed), f);
        // The data behind the 3 address bytes must be exactly the requested count.
        if (cb != count + 3)
            ZS_THROW(Titel(), "Wrong data size!", Format("Buffer-Size:  0x%06X\nRX-Data-Size: 0x%06X", count, cb - 3), f);
        std::copy(bin.begin() + 3, bin.begin() + 3 + count, pDaten + offset);
        addr += count;
        offset += count;
        remaining -= count;
    }
}

// Each block is one 'H' command with the address and the data. The block length is given only by
// the frame length.
void TBootloaderProtokollQuor1RS232::DataWrite(uint8_t* pDaten, uint32_t dwAddr, uint32_t Size, const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1RS232::DataWrite";
    Begin(f, sInfo, Format("dwAddr=0x%06X, Size=0x%04X, Info=\"%s\"", dwAddr, Size, sInfo.c_str()));
    // Nothing to write: no frame, so no answer to test.
    if (Size == 0) return;
    Check3Byte(f, dwAddr, Size);
    CheckBufferSize(f);
    // The 4 command bytes and the checksum take 5 bytes of the device buffer. For example,
    // dwBufferSize 64 and Size 200 give blocks of 59, 59, 59 and 23 bytes.
    const uint32_t largest = std::min<uint32_t>(dwBufferSize - 5, Size);
    std::vector<uint8_t> tx(largest + 4);
    uint8_t rx[kAnswerCapacity];
    uint32_t addr = dwAddr, offset = 0, remaining = Size;
    while (remaining > 0) {
        const uint32_t count = std::min(remaining, largest);
        tx[0] = 'H';
        Put3Byte(tx.data() + 1, addr);
        // The buffer is sized for the largest block; shorter blocks use only its first count + 4
        // bytes.
        std::copy(pDaten + offset, pDaten + offset + count, tx.begin() + 4);
        uint32_t rxLen = kAnswerCapacity;
        if (!TransferData(tx.data(), count + 4, rx, rxLen))
            ZS_THROW(Titel(), "Error: TransferData()", "Error: TransferData()", f);
        // Every block is acknowledged; a block answered otherwise stops the write there.
        if (rx[0] != ACK) ZS_THROW(Titel(), "No ACK!", Format("Data: 0x%02X", rx[0]), f);
        addr += count;
        offset += count;
        remaining -= count;
    }
}

// Unlike most commands, this one shows its meter text before Begin, so the sInfo Begin shows
// replaces it. wDevice is recorded only after the ACK.
void TBootloaderProtokollQuor1RS232::SelectDevice(uint16_t wDevice, const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1RS232::SelectDevice";
    pZielsystem->MeterText2(Text(TXT_DEVICE_WAEHLEN));
    Begin(f, sInfo, Format("wDevice=0x%04X", wDevice));
    const uint8_t tx[] = {'I', uint8_t(wDevice >> 8), uint8_t(wDevice)};
    AckCommand(f, tx, 3);
    pZielsystem->wDevice = wDevice;
}

// bMemoryTyp is recorded only after the device acknowledged the command.
void TBootloaderProtokollQuor1RS232::SelectMemory(TEnumMemoryTyp eMemory, const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1RS232::SelectMemory";
    const uint8_t type = uint8_t(eMemory);
    pZielsystem->MeterText2(Text(TXT_SPEICHER_AUSWAEHLEN));
    Begin(f, sInfo, Format("TEnumMemoryTyp=0x%02X (", type) + MemoryTypName(type) + ")");
    const uint8_t tx[] = {'J', type};
    AckCommand(f, tx, 2);
    pZielsystem->bMemoryTyp = type;
}

void TBootloaderProtokollQuor1RS232::Restart(const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1RS232::Restart";
    Begin(f, sInfo, "");
    const uint8_t tx[] = {'M'};
    AckCommand(f, tx, 1);
}

// Requires exactly 4 answer bytes, which become dwProjektIdIst through Get4Byte.
void TBootloaderProtokollQuor1RS232::ProjectIdRead(const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1RS232::ProjectIdRead";
    Begin(f, sInfo, "");
    const uint8_t tx[] = {'N'};
    uint8_t d[4];
    AnswerCommand(f, tx, 1, d, 4);
    pZielsystem->dwProjektIdIst = Get4Byte(d);
    TLogIndent indent(pZielsystem->pLog);
    pZielsystem->pLog->Write(Format("dwProjektId=0x%08X", pZielsystem->dwProjektIdIst));
}

// A 5-byte command: 'O' and the id laid out by Put4Byte.
void TBootloaderProtokollQuor1RS232::ProjectIdWrite(uint32_t id, const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1RS232::ProjectIdWrite";
    Begin(f, sInfo, Format("ProjektId=0x%08X", id));
    uint8_t tx[5] = {'O'};
    Put4Byte(tx + 1, id);
    AckCommand(f, tx, 5);
}

} // namespace holmar
