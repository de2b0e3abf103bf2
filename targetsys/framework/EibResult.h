#pragma once
// Texts of the engineering tool's results: EIB results (the codes of its EIB operations) and
// EIBLIB results (origin, severity and number of its bus-library calls).
#include <string>

namespace holmar {

class TEibResult {
public:
    std::string Text(int nResult) const;
};

class TEibLibResult {
public:
    std::string Text(int nResult) const;
};

} // namespace holmar
