#pragma once
// What to do with a file that already exists at a destination, by the package's
// ExistingFileRule:
//   0 (and below)      replace without a question
//   1                  keep
//   2                  keep when the existing file is newer, else replace
//   3 (and above 4)    replace after message 1 (message 2 when the file is read-only)
//   4                  ask message 3 when the existing file is newer, else replace
// A read-only file is kept when ReplaceReadOnly is 0; when it may be replaced, rules 2 and 4
// ask message 2 where they would not otherwise ask. Yes-to-all answers every question.
#include <functional>

enum class ExistingAction { Keep, Replace, Ask };

// Why: what the log says in words.
enum class ExistingReason {
    Rule,      // the rule itself: rule 1 keeps, rule 0 replaces, rules 3 and above ask
    ReadOnly,  // the file is read-only (kept, or a question about it)
    Newer,     // rules 2 and 4: the existing file is newer
    NotNewer,  // rules 2 and 4: the existing file is not newer
    YesToAll,  // an earlier answer replaces every file without a question
};

struct ExistingDecision {
    ExistingAction action;
    int message = 0;  // the question to ask when action is Ask
    ExistingReason reason = ExistingReason::Rule;
};

// isExistingNewer is called at most once, only for rules 2 and 4 when a question is possible.
ExistingDecision DecideExistingFile(int rule, bool replaceReadOnly, bool readOnly, bool yesToAll,
                                    const std::function<bool()>& isExistingNewer);

// A file version (most and least significant words) newer than another.
bool IsVersionNewer(unsigned long mostA, unsigned long leastA, unsigned long mostB, unsigned long leastB);
