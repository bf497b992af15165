/*
 * Decides whether an existing destination file is kept, replaced or asked about, and compares
 * versions split into most and least significant words. The checks run in a fixed order, so rule 1
 * and a protected read-only file take effect before rule 0 or yes-to-all can replace.
 */
#include "install/actions/existing_file_rule.h"

#include <cstdint>

ExistingDecision DecideExistingFile(int rule, bool replaceReadOnly, bool readOnly, bool yesToAll,
                                    const std::function<bool()>& isExistingNewer) {
    using enum ExistingReason;
    if (rule == 1) return {ExistingAction::Keep, 0, Rule};
    if (readOnly && !replaceReadOnly) return {ExistingAction::Keep, 0, ReadOnly};
    if (rule <= 0) return {ExistingAction::Replace, 0, Rule};
    if (yesToAll) return {ExistingAction::Replace, 0, YesToAll};
    if (rule == 2 || rule == 4) {
        if (isExistingNewer()) {
            if (rule == 2) return {ExistingAction::Keep, 0, Newer};
            return {ExistingAction::Ask, 3, Newer};
        }
        // For example, rule 2 with a replaceable read-only file that is not newer asks message 2
        // instead of replacing.
        if (readOnly) return {ExistingAction::Ask, 2, ReadOnly};
        return {ExistingAction::Replace, 0, NotNewer};
    }
    return {ExistingAction::Ask, readOnly ? 2 : 1, readOnly ? ReadOnly : Rule};
}

bool IsVersionNewer(unsigned long mostA, unsigned long leastA, unsigned long mostB, unsigned long leastB) {
    const auto ma = static_cast<uint32_t>(mostA), la = static_cast<uint32_t>(leastA);
    const auto mb = static_cast<uint32_t>(mostB), lb = static_cast<uint32_t>(leastB);
    return ma > mb || (ma == mb && la > lb);
}
