#include "common/system_code_page.h"

#include <windows.h>

namespace common {

namespace {

AnsiCodePage ReadSystemCodePage() {
    AnsiCodePage codePage;
    if (GetACP() == CP_UTF8) return codePage;
    for (int byte = 0; byte < 256; ++byte)
        if (IsDBCSLeadByte(static_cast<BYTE>(byte))) codePage.SetLeadByte(static_cast<unsigned char>(byte));
    return codePage;
}

}  // namespace

const AnsiCodePage& SystemCodePage() {
    static const AnsiCodePage codePage = ReadSystemCodePage();
    return codePage;
}

}  // namespace common
