/*
 * Copies text into out through one bounded writer and splices argument in at the first "%s".
 * Characters past capacity - 1 are dropped, and out is terminated at the length written.
 */
#include "install/wizard/message_text.h"

size_t FormatWithArgument(const char* text, const char* argument, char* out, size_t capacity) {
    if (capacity == 0) return 0;
    size_t length = 0;
    auto put = [&](char c) {
        if (length + 1 < capacity) out[length++] = c;
    };
    bool substituted = false;
    for (const char* p = text ? text : ""; *p != '\0'; ++p) {
        if (!substituted && p[0] == '%' && p[1] == 's') {
            for (const char* a = argument ? argument : ""; *a != '\0'; ++a) put(*a);
            substituted = true;
            ++p;
            continue;
        }
        put(*p);
    }
    out[length] = '\0';
    return length;
}
