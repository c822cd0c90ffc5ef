#include "regs/mask.h"

#include "regs/access.h"
#include "regs/parse.h"

int32_t GetMaskData(RegisterReach& r, std::string mask, int32_t reg_index) {
    const std::string op = mask.substr(0, 2);
    const bool CompareEQ = op == "==", compareNE = op == "<>";
    if (CompareEQ || compareNE) mask.erase(0, 2);
    int32_t andmask, ormask;
    interpretBitStr(mask, andmask, ormask, r.width);
    const int32_t reg_value = getreg(r, reg_index);
    const int32_t diff = (reg_value & ~andmask) ^ ormask;
    if (CompareEQ) return diff == 0 ? 1 : 0;
    if (compareNE) return diff != 0 ? 1 : 0;
    return (reg_value & andmask) | ormask;
}
