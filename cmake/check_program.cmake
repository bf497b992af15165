# Checks a built Windows program (run with cmake -P after each link):
#  - its import table names only DLLs that Windows always loads from System32 (the KnownDLLs
#    and the API sets): any other DLL it imported would be looked for in the program's own
#    folder before WinMain could narrow the search;
#  - its manifest asks for the execution level it is meant to run at.
# Arguments: -DOBJDUMP=... -DPROGRAM=... -DLEVEL=asInvoker|requireAdministrator
cmake_minimum_required(VERSION 3.25)
set(vt_allowed_imports kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll
  comdlg32.dll shlwapi.dll msvcrt.dll)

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
  message(FATAL_ERROR "${PROGRAM} imports ${refused}, which Windows may load from the program's folder: "
    "load it with common::LoadSystemLibrary instead (common/system_library.h)")
endif()

file(STRINGS ${PROGRAM} levels REGEX "requestedExecutionLevel")
if(NOT levels MATCHES "requestedExecutionLevel level=\"${LEVEL}\"")
  message(FATAL_ERROR "${PROGRAM}: the manifest does not ask for execution level ${LEVEL}")
endif()
