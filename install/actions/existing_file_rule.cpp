#include "install/actions/existing_file_rule.h"

#include <cstdint>

ExistingDecision DecideExistingFile(int rule, bool replaceReadOnly, bool readOnly, bool yesToAll,
                                    const std::function<bool()>& isExistingNewer) {
    if (rule == 1) return {ExistingAction::Keep};
    if (readOnly && !replaceReadOnly) return {ExistingAction::Keep};
    if (rule <= 0 || yesToAll) return {ExistingAction::Replace};
    if (rule == 2 || rule == 4) {
        if (isExistingNewer()) {
            if (rule == 2) return {ExistingAction::Keep};
            return {ExistingAction::Ask, 3};
        }
        if (readOnly) return {ExistingAction::Ask, 2};
        return {ExistingAction::Replace};
    }
    return {ExistingAction::Ask, readOnly ? 2 : 1};
}

bool IsVersionNewer(unsigned long mostA, unsigned long leastA, unsigned long mostB, unsigned long leastB) {
    const auto ma = static_cast<uint32_t>(mostA), la = static_cast<uint32_t>(leastA);
    const auto mb = static_cast<uint32_t>(mostB), lb = static_cast<uint32_t>(leastB);
    return ma > mb || (ma == mb && la > lb);
}
