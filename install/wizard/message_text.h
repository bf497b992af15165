#pragma once
// Texts from the setup package that take one argument (the text of message 0, the bodies of
// the progress and completion pages) are outside input: they are never used as a printf
// format. The argument replaces the first "%s" only; every other "%" sequence, "%%" and a
// second "%s" included, is copied as it stands.
#include <cstddef>

// Writes the formatted text into out (capacity bytes, at least 1) and returns its length.
// A result that does not fit is cut at capacity - 1 characters; out is always terminated.
size_t FormatWithArgument(const char* text, const char* argument, char* out, size_t capacity);
