# Makes a delay-load import library for a system DLL from the toolchain's import library
# (run with cmake -P): a program linked with it loads the DLL at the first call of one of its
# functions, not before WinMain.
# Arguments: -DNM=... -DDLLTOOL=... -DIMPORT_LIBRARY=.../libNAME.a -DDLL=NAME -DOUTPUT=... -DKILL_AT=ON|OFF
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${NM} -g --defined-only ${IMPORT_LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE status
  ERROR_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${IMPORT_LIBRARY}: nm failed")
endif()
# Functions only: each has an import address (__imp_NAME) and a stub (NAME) in the library.
# i686 names carry the C prefix "_" and, for stdcall, "@bytes".
if(KILL_AT)
  set(prefix "_")
else()
  set(prefix "")
endif()
string(REGEX MATCHALL "[ \t]I __imp_${prefix}[^\r\n]+" imports "${symbols}")
set(exports "")
foreach(import IN LISTS imports)
  string(REGEX REPLACE "^[ \t]I __imp_${prefix}" "" name "${import}")
  string(STRIP "${name}" name)
  string(FIND "${symbols}" " T ${prefix}${name}\n" stub)
  if(NOT stub EQUAL -1)
    string(APPEND exports "  ${name}\n")
  endif()
endforeach()
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
file(WRITE ${OUTPUT}.def "LIBRARY ${DLL}.dll\nEXPORTS\n${exports}")
set(kill "")
if(KILL_AT)
  set(kill --kill-at)
endif()
execute_process(COMMAND ${DLLTOOL} --input-def ${OUTPUT}.def --output-delaylib ${OUTPUT} --dllname ${DLL}.dll ${kill}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dlltool failed for ${DLL}")
endif()
