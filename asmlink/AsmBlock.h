#pragma once
// Blocks of bytes with their constant pools and fix-ups, and the link points that name
// byte positions inside blocks.
#include <cstdint>
#include <string>
#include <vector>

#include "asmlink/AsmKlasse.h"
#include "asmlink/AsmList.h"

namespace garvo {

class TAsmBlock;

// A byte position inside a block.
struct tagLinkPoint {
    TAsmBlock* Block = nullptr;
    uint32_t dwOffset = 0;
};

tagLinkPoint MakeLinkPoint(TAsmBlock* block, uint32_t offset);
// True when both block and offset are equal.
bool CompLinkPoint(tagLinkPoint a, tagLinkPoint b);

// One entry of a constant pool: a value and where it lies in its block. The list element owns
// its successors.
template <class T> class TConstEntry {
public:
    TConstEntry(T value, tagLinkPoint at) : Value(std::move(value)), LinkPoint(at) {}
    ~TConstEntry() { detail::DeleteSuccessors(this); }
    TConstEntry(const TConstEntry&) = delete;
    TConstEntry& operator=(const TConstEntry&) = delete;

    void Add(T value, tagLinkPoint at) { detail::AppendToList(this, new TConstEntry(std::move(value), at)); }
    // First entry from here with an equal value: stores its link point in out and returns true.
    bool Find(const T& value, tagLinkPoint* out) const {
        for (const TConstEntry* p = this; p; p = p->Next)
            if (p->Value == value) {
                if (out)
                    *out = p->LinkPoint;
                return true;
            }
        return false;
    }

    TConstEntry* Next = nullptr;
    T Value;
    tagLinkPoint LinkPoint;
};

using TConstBYTE = TConstEntry<uint8_t>;
using TConstWORD = TConstEntry<uint16_t>;
using TConstDWORD = TConstEntry<uint32_t>;
using TConstString = TConstEntry<std::string>;

// A fix-up: the linker writes the final address of Src at Des (in the block that keeps it).
class TAsmLink {
public:
    TAsmLink(tagLinkPoint des, tagLinkPoint src, std::string info);
    TAsmLink(TAsmBlock* block, uint32_t offset, tagLinkPoint src, std::string info);
    ~TAsmLink() { detail::DeleteSuccessors(this); }
    TAsmLink(const TAsmLink&) = delete;
    TAsmLink& operator=(const TAsmLink&) = delete;

    void Add(TAsmLink* link) { detail::AppendToList(this, link); }

    std::string sInfo;
    tagLinkPoint Des;
    tagLinkPoint Src;
    TAsmLink* Next = nullptr;
};

class TAsmBlock {
public:
    // Empty name or null class raise EAssemblerLinker; the given bytes are appended as AddData does.
    TAsmBlock(std::string sName, TAsmKlasse* klasse, bool bSwap, const void* data = nullptr, uint32_t size = 0);
    // Deletes the pools, the fix-ups and the blocks that follow this one in its list.
    ~TAsmBlock();
    TAsmBlock(const TAsmBlock&) = delete;
    TAsmBlock& operator=(const TAsmBlock&) = delete;

    // Appends b (taking it into the list) at the end of the list that begins here.
    void Add(TAsmBlock* b) { detail::AppendToList(this, b); }

    // Appends n bytes (zeros when data is null), charges them to the class and returns where
    // they begin. Failures show the error box and raise platform::Exception.
    tagLinkPoint AddData(const void* data, uint32_t n);
    tagLinkPoint AddSpace(uint32_t n) { return AddData(nullptr, n); }
    // One, two or four bytes; multi-byte values in the block's byte order.
    tagLinkPoint AddData(uint8_t v);
    tagLinkPoint AddData(uint16_t v);
    tagLinkPoint AddData(uint32_t v);
    // The characters and a terminating zero byte.
    tagLinkPoint AddData(const std::string& s);

    // As AddData, but an equal value already in the block's pool of that width is reused.
    tagLinkPoint AddConst(uint8_t v);
    tagLinkPoint AddConst(uint16_t v);
    tagLinkPoint AddConst(uint32_t v);
    tagLinkPoint AddConst(const std::string& s);

    // Records a fix-up that writes the address of Src at Des.dwOffset of this block; returns Des.
    tagLinkPoint SetBlockRef(tagLinkPoint Des, tagLinkPoint Src, const std::string& sInfo);
    // Reserves a pointer of the class's size at the end and records a fix-up from there to Src.
    tagLinkPoint AddBlockRef(tagLinkPoint Src, const std::string& sInfo);
    tagLinkPoint AddBlockRef(TAsmBlock* Src, const std::string& sInfo);

    // Copy n bytes out of / into the block named by at, from its dwOffset on; the range must
    // lie inside that block.
    void Read(tagLinkPoint at, void* buffer, uint32_t n) const;
    void Write(tagLinkPoint at, const void* buffer, uint32_t n);

    static void Swap(uint16_t& v) { v = static_cast<uint16_t>((v >> 8) | (v << 8)); }
    static void Swap(uint32_t& v) {
        v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    }

    TConstBYTE* ConstBYTE = nullptr;
    TConstWORD* ConstWORD = nullptr;
    TConstDWORD* ConstDWORD = nullptr;
    TConstString* ConstString = nullptr;
    std::string sName;
    TAsmBlock* Next = nullptr;
    TAsmKlasse* Klasse; // not owned
    TAsmLink* Links = nullptr;
    bool bLinked = false;
    uint32_t dwSize = 0;
    std::vector<uint8_t> pData; // dwSize bytes
    uint32_t dwOrg = 0;
    bool bSwap; // false: low byte first; true: high byte first

private:
    // Bytes of v in the block's byte order.
    void Order(uint8_t* out, uint32_t v, int width) const;

    TAsmLink* lastLink_ = nullptr; // tail of Links, so that many fix-ups append in constant time
};

} // namespace garvo
