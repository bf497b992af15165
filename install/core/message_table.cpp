#include "install/core/message_table.h"

namespace {

// ok, yes, yes to all, no, cancel, ignore, browse, path, path read-only
constexpr MessageRow Row(bool ok, bool yes, bool yesToAll, bool no, bool cancel, bool path) {
    return MessageRow{ok, yes, yesToAll, no, cancel, 0, 0, path, path};
}

}  // namespace

MessageTable DefaultMessageTable() {
    constexpr bool X = true, _ = false;
    return MessageTable{{
        Row(_, X, _, X, _, _),  // 0  abandon the setup? (Yes/No box, text formatted with the name)
        Row(_, X, X, X, X, X),  // 1  the destination file exists; replace it?
        Row(_, X, X, X, X, X),  // 2  ... and it is read-only
        Row(_, X, X, X, X, X),  // 3  ... and it is newer
        Row(X, _, _, _, _, X),  // 4  a folder could not be created
        Row(X, _, _, _, _, X),  // 5
        Row(X, _, _, _, _, X),  // 6
        Row(X, _, _, _, _, _),  // 7
        Row(X, _, _, _, _, X),  // 8
        Row(X, _, _, _, _, _),  // 9  out of memory
        Row(X, _, _, _, _, _),  // 10 the cabinet reader reported an abort
        Row(X, _, _, _, _, X),  // 11 a file could not be written
        Row(X, _, _, _, _, _),  // 12
        Row(X, _, _, _, _, _),  // 13
        Row(X, _, _, _, _, _),  // 14
        Row(_, X, _, X, _, _),  // 15 files are in use; restart now? (a question: Yes/No box)
        Row(X, _, _, _, _, _),  // 16 extracting the cabinet files failed
    }};
}
