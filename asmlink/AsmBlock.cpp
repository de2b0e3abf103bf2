/*
 * Builds byte blocks for the assembler and linker: each append grows pData, keeps dwSize equal to
 * its length and charges the bytes to the block's TAsmKlasse, whose capacity check can fail it.
 * AddConst reuses positions through per-width TConstEntry pools, and the BlockRef calls record
 * TAsmLink fix-ups for a linker to fill in. Link points are offsets, so they stay valid when pData
 * reallocates.
 */
#include "asmlink/AsmBlock.h"

#include <cstring>
#include <functional>
#include <stdexcept>

#include "asmlink/AsmError.h"

namespace garvo {

tagLinkPoint MakeLinkPoint(TAsmBlock* block, uint32_t offset) { return {block, offset}; }

bool CompLinkPoint(tagLinkPoint a, tagLinkPoint b) { return a.Block == b.Block && a.dwOffset == b.dwOffset; }

TAsmLink::TAsmLink(tagLinkPoint des, tagLinkPoint src, std::string info)
    : sInfo(std::move(info)), Des(des), Src(src) {}

TAsmLink::TAsmLink(TAsmBlock* block, uint32_t offset, tagLinkPoint src, std::string info)
    : sInfo(std::move(info)), Des{block, offset}, Src(src) {}

TAsmBlock::TAsmBlock(std::string name, TAsmKlasse* klasse, bool swap, const void* data, uint32_t size)
    : sName(std::move(name)), Klasse(klasse), bSwap(swap) {
    // Both checks come before any data is appended, so a refused block charges nothing to its
    // class.
    if (sName.empty())
        throw EAssemblerLinker("Exception", "EAssemblerLinker", "Block-Name is not defined!", "AsmBlock", "157",
                               "TAsmBlock::TAsmBlock()");
    if (!Klasse)
        throw EAssemblerLinker("Exception", "EAssemblerLinker", "Klasse == NULL!\nBlock: \"" + sName + "\"",
                               "AsmBlock", "165", "TAsmBlock::TAsmBlock()");
    if (size)
        AddData(data, size);
}

TAsmBlock::~TAsmBlock() {
    delete ConstBYTE;
    delete ConstWORD;
    delete ConstDWORD;
    delete ConstString;
    delete Links;
    detail::DeleteSuccessors(this);
}

tagLinkPoint TAsmBlock::AddData(const void* data, uint32_t n) {
    // The position is taken before growing, so it names the first new byte; an n of 0 returns the
    // current end and charges nothing.
    tagLinkPoint at{this, dwSize};
    if (n == 0)
        return at;
    try {
        // Checked in 64 bits so that dwSize + n cannot wrap: dwSize 0xFFFFFFF0 plus an n of 0x20
        // is reported.
        if (uint64_t(dwSize) + n > UINT32_MAX)
            throw std::length_error("block larger than 4 GiB");
        auto* src = static_cast<const uint8_t*>(data);
        const uint8_t* begin = pData.data();
        // std::less and std::greater_equal give a defined order even for a src outside pData, so
        // this range test is valid for any pointer.
        if (src && std::greater_equal<const uint8_t*>()(src, begin) &&
            std::less<const uint8_t*>()(src, begin + pData.size())) {
            // The bytes come from this block itself: copy them before the array may move.
            std::vector<uint8_t> copy(src, src + n);
            pData.insert(pData.end(), copy.begin(), copy.end());
        } else if (src) {
            pData.insert(pData.end(), src, src + n);
        } else {
            pData.resize(pData.size() + n);
        }
        dwSize += n;
        Klasse->AddData(n);
    } catch (...) {
        // Any failure, including the class's capacity error, ends in the error box and
        // platform::Exception.
        detail::RaiseWithBox("TAsmBlock::AddData", "Block: '" + sName + "'", "AsmBlock", 274);
    }
    return at;
}

void TAsmBlock::Order(uint8_t* out, uint32_t v, int width) const {
    for (int i = 0; i < width; ++i) {
        // Width 2, v 0x1234: without bSwap the bytes are 34 12, with it 12 34.
        int shift = 8 * (bSwap ? width - 1 - i : i);
        out[i] = static_cast<uint8_t>(v >> shift);
    }
}

tagLinkPoint TAsmBlock::AddData(uint8_t v) { return AddData(&v, 1); }

tagLinkPoint TAsmBlock::AddData(uint16_t v) {
    uint8_t b[2];
    Order(b, v, 2);
    return AddData(b, 2);
}

tagLinkPoint TAsmBlock::AddData(uint32_t v) {
    uint8_t b[4];
    Order(b, v, 4);
    return AddData(b, 4);
}

tagLinkPoint TAsmBlock::AddData(const std::string& s) {
    if (s.size() >= UINT32_MAX)
        detail::RaiseWithBox("TAsmBlock::AddData", "Block: '" + sName + "'", "AsmBlock", 274);
    // The count includes the terminating zero of c_str(), so "ab" takes three bytes.
    return AddData(s.c_str(), static_cast<uint32_t>(s.size() + 1));
}

namespace {
template <class T> tagLinkPoint PooledConst(TAsmBlock& block, TConstEntry<T>*& pool, const T& v) {
    tagLinkPoint at;
    // The first value of a width creates that pool's head; later new values are appended to it.
    if (pool && pool->Find(v, &at))
        return at;
    at = block.AddData(v);
    if (pool)
        pool->Add(v, at);
    else
        pool = new TConstEntry<T>(v, at);
    return at;
}
} // namespace

tagLinkPoint TAsmBlock::AddConst(uint8_t v) { return PooledConst(*this, ConstBYTE, v); }
tagLinkPoint TAsmBlock::AddConst(uint16_t v) { return PooledConst(*this, ConstWORD, v); }
tagLinkPoint TAsmBlock::AddConst(uint32_t v) { return PooledConst(*this, ConstDWORD, v); }
tagLinkPoint TAsmBlock::AddConst(const std::string& s) { return PooledConst(*this, ConstString, s); }

tagLinkPoint TAsmBlock::SetBlockRef(tagLinkPoint Des, tagLinkPoint Src, const std::string& sInfo) {
    try {
        auto* link = new TAsmLink(Des, Src, sInfo);
        // lastLink_ caches the tail; if it is unset the search restarts at Links, and the walk
        // below reaches the real tail even after TAsmLink::Add appended elsewhere.
        if (!Links || !lastLink_)
            lastLink_ = Links;
        if (!Links) {
            Links = link;
        } else {
            while (lastLink_->Next)
                lastLink_ = lastLink_->Next;
            lastLink_->Next = link;
        }
        lastLink_ = link;
    } catch (...) {
        detail::RaiseWithBox("TAsmBlock::SetBlockRef",
                             "(NewLink = new TAsmLink(Des, Src, sInfo)) Block: '" + sName + "'", "AsmBlock", 384);
    }
    return Des;
}

tagLinkPoint TAsmBlock::AddBlockRef(tagLinkPoint Src, const std::string& sInfo) {
    // A pointer size of 0 or less reserves nothing, so the fix-up is recorded at the current end.
    uint32_t size = Klasse->nPointerSize > 0 ? static_cast<uint32_t>(Klasse->nPointerSize) : 0;
    return SetBlockRef(AddSpace(size), Src, sInfo);
}

tagLinkPoint TAsmBlock::AddBlockRef(TAsmBlock* Src, const std::string& sInfo) {
    return AddBlockRef(tagLinkPoint{Src, 0}, sInfo);
}

void TAsmBlock::Read(tagLinkPoint at, void* buffer, uint32_t n) const {
    // Checked against the block named by at, not this one, and in 64 bits so that offset plus n
    // cannot wrap.
    if (!at.Block || uint64_t(at.dwOffset) + n > at.Block->dwSize)
        detail::RaiseWithBox("TAsmBlock::Read", "Block: '" + sName + "'", "AsmBlock", 416);
    if (n)
        std::memcpy(buffer, at.Block->pData.data() + at.dwOffset, n);
}

void TAsmBlock::Write(tagLinkPoint at, const void* buffer, uint32_t n) {
    if (!at.Block || uint64_t(at.dwOffset) + n > at.Block->dwSize)
        detail::RaiseWithBox("TAsmBlock::Write", "Block: '" + sName + "'", "AsmBlock", 429);
    if (n)
        std::memmove(at.Block->pData.data() + at.dwOffset, buffer, n);
}

} // namespace garvo
