# Writes OUTPUT: a C++ source that holds every language file given (LANGUAGE_FILES, "|" between) as
# bytes, with its file name, for builder/language_table.cpp. Run as cmake -P at build time, so
# that an edited or added file is taken up by the next build.
string(REPLACE "|" ";" LANGUAGE_FILES "${LANGUAGE_FILES}")
set(vt_body "")
set(vt_entries "")
set(vt_index 0)
foreach(vt_file IN LISTS LANGUAGE_FILES)
  file(READ "${vt_file}" vt_hex HEX)
  string(LENGTH "${vt_hex}" vt_hex_length)
  math(EXPR vt_size "${vt_hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," vt_bytes "${vt_hex}")
  get_filename_component(vt_name "${vt_file}" NAME)
  string(APPEND vt_body "constexpr unsigned char LANGUAGE_${vt_index}[] = {${vt_bytes} 0};\n")
  string(APPEND vt_entries "    {\"${vt_name}\", {reinterpret_cast<const char*>(LANGUAGE_${vt_index}), ${vt_size}}},\n")
  math(EXPR vt_index "${vt_index} + 1")
endforeach()
if(vt_index EQUAL 0)
  set(vt_array "const std::span<const EmbeddedLanguageFile> FILES;")
else()
  set(vt_array "const EmbeddedLanguageFile FILES[] = {\n${vt_entries}};")
endif()
set(vt_text "// Generated from builder/languages/*.txt by cmake/embed_languages.cmake; not to be edited.
#include \"builder/language_table.h\"

namespace builder {
namespace {
${vt_body}${vt_array}
}  // namespace

std::span<const EmbeddedLanguageFile> EmbeddedLanguageFiles() { return FILES; }

}  // namespace builder
")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" vt_old)
  if(vt_old STREQUAL vt_text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${vt_text}")
