# Checks a built Windows program (run with cmake -P after each link):
#  - its import table names only kernel32, advapi32 and msvcrt (and API sets): whatever it
#    imports is loaded, with the DLLs that one imports, before WinMain can narrow the search
#    to System32, and may then come from the program's own folder. These three are KnownDLLs
#    that import nothing outside the system's core; every other DLL is delay-loaded or loaded
#    through common::LoadSystemLibrary (cmake/Platform.cmake, vt_delay_load);
#  - its manifest asks for the execution level it is meant to run at, and for UTF-8 as the
#    ANSI code page (activeCodePage): the programs' ANSI calls then take the packages' UTF-8
#    names and texts as they are.
# Arguments: -DOBJDUMP=... -DPROGRAM=... -DLEVEL=asInvoker|requireAdministrator
cmake_minimum_required(VERSION 3.25)
set(vt_allowed_imports kernel32.dll advapi32.dll msvcrt.dll)

execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM}: objdump failed")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
set(refused "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^DLL Name: *" "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" dll)
  if(NOT dll IN_LIST vt_allowed_imports AND NOT dll MATCHES "^api-ms-win-")
    list(APPEND refused ${dll})
  endif()
endforeach()
if(refused)
  list(JOIN refused ", " refused)
  message(FATAL_ERROR "${PROGRAM} imports ${refused}, which may be loaded from the program's folder before "
    "WinMain: delay-load it (VT_DELAY_LOADED_DLLS) or load it with common::LoadSystemLibrary")
endif()

file(STRINGS ${PROGRAM} levels REGEX "requestedExecutionLevel")
if(NOT levels MATCHES "requestedExecutionLevel level=\"${LEVEL}\"")
  message(FATAL_ERROR "${PROGRAM}: the manifest does not ask for execution level ${LEVEL}")
endif()

file(STRINGS ${PROGRAM} codePages REGEX "activeCodePage")
if(NOT codePages MATCHES "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>")
  message(FATAL_ERROR "${PROGRAM}: the manifest does not ask for UTF-8 as the ANSI code page (activeCodePage)")
endif()
