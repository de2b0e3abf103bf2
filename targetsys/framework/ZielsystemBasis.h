/*
 * The common base of a target system's media: it keeps a back pointer to the owning TZielsystem,
 * which it never deletes, a connected flag and result-text objects, while each medium implements
 * programming and reading.
 */
#pragma once
// The common base of the two media.
#include "targetsys/framework/EibResult.h"

namespace holmar {

class TZielsystem;

class TZielsystemBasis {
public:
    explicit TZielsystemBasis(TZielsystem* owner) : pZielsystem(owner) {}
    virtual ~TZielsystemBasis() = default;
    TZielsystemBasis(const TZielsystemBasis&) = delete;
    TZielsystemBasis& operator=(const TZielsystemBasis&) = delete;

    virtual bool ProgPhysAddress() = 0;
    virtual bool ProgApplication() = 0;
    virtual void Auslesen() = 0;

    bool bConnected = false;

protected:
    TZielsystem* pZielsystem;
    TEibResult EibResult;
    TEibLibResult EibLibResult;
};

} // namespace holmar
