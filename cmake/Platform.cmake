# Compiler settings shared by every target.
# VT_WINDOWS is true for the two mingw-w64 builds, false for the native Linux build.
if(WIN32)
  set(VT_WINDOWS TRUE)
else()
  set(VT_WINDOWS FALSE)
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

if(VT_WINDOWS)
  # ANSI API, no min/max macros, Windows XP and later headers.
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501 WINVER=0x0501)
  # The runtime goes into every .exe, so the programs run on a clean Windows.
  add_link_options(-static -static-libgcc -static-libstdc++)
  # GCC 12 warns of overlapping copies inside std::string's own code once it is inlined at
  # -O3 (a false positive of that compiler); nothing of ours is concerned.
  add_compile_options(-Wno-restrict)
  # Each function in a section of its own, so that the linker leaves out what no
  # program calls: the setup programs travel inside every setup.
  add_compile_options(-ffunction-sections)
  add_link_options(-Wl,--gc-sections)
  # Optimised for size: the programs' windows, files and registry work gains nothing from
  # speed-optimised code. The code whose speed a user waits for (the cabinet reader and its
  # decoders, the payload hash) is named in VT_SPEED_CRITICAL_TARGETS and keeps -O3.
  add_compile_options($<$<CONFIG:Release>:-Os>)
else()
  if(VT_FUZZ)
    # Every library gets coverage instrumentation for libFuzzer, and the sanitizers.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  elseif(VT_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
endif()

# The DLLs a shipped program imports are loaded with their own imports before WinMain runs,
# from wherever the system looks first, which may be the program's folder. So the programs
# import only kernel32, advapi32 and msvcrt statically (they import nothing beyond the system's
# core); every other system DLL they call is delay-loaded: it is loaded at its first call, once
# WinMain has narrowed the search to System32 (common/system_library.h). DLLs that are not
# always System32's own (comctl32, version, riched32) are loaded through LoadSystemLibrary.
set(VT_DELAY_LOADED_DLLS user32 gdi32 shell32 ole32 oleaut32 shlwapi comdlg32)
function(vt_delay_load target)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(kill_at OFF)
  else()
    set(kill_at ON)
  endif()
  # The delay-load libraries carry the names of the import libraries (libuser32.a) in a folder
  # the linker searches first: every -luser32 of the program's link line takes them.
  set(folder ${CMAKE_BINARY_DIR}/delay-load)
  foreach(dll IN LISTS VT_DELAY_LOADED_DLLS)
    set(library ${folder}/lib${dll}.a)
    if(NOT TARGET vt_delay_load_${dll})
      find_library(VT_IMPORT_LIBRARY_${dll} NAMES lib${dll}.a ${dll} REQUIRED)
      add_custom_command(OUTPUT ${library}
        COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DDLLTOOL=${CMAKE_DLLTOOL}
                -DIMPORT_LIBRARY=${VT_IMPORT_LIBRARY_${dll}} -DDLL=${dll} -DOUTPUT=${library} -DKILL_AT=${kill_at}
                -P ${CMAKE_SOURCE_DIR}/cmake/make_delay_library.cmake
        DEPENDS ${CMAKE_SOURCE_DIR}/cmake/make_delay_library.cmake
        COMMENT "Making the delay-load library of ${dll}.dll")
      add_custom_target(vt_delay_load_${dll} DEPENDS ${library})
    endif()
    add_dependencies(${target} vt_delay_load_${dll})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${library})
  endforeach()
  target_link_directories(${target} BEFORE PRIVATE ${folder})
endfunction()

# A program that ships: its system DLLs are delay-loaded (vt_delay_load), and after each link
# its import table and manifest are checked (cmake/check_program.cmake); level is the
# manifest's requestedExecutionLevel.
function(vt_ship_program target level)
  vt_delay_load(${target})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM=$<TARGET_FILE:${target}> -DLEVEL=${level}
            -P ${CMAKE_SOURCE_DIR}/cmake/check_program.cmake
    VERBATIM)
endfunction()

# The libraries of the Windows programs that keep speed-optimised code (see -Os above); called
# once every room is added.
# Of format/, only the block checksum and the payload hash are such code: the rest (the
# installed list, the journal, the package layout) is built for size like the programs.
set(VT_SPEED_CRITICAL_TARGETS cabinet cab_lzx cab_mszip cab_quantum)
set(VT_SPEED_CRITICAL_SOURCES format/cabinet_checksum.cpp format/sha256.cpp)
function(vt_keep_speed_critical_code)
  if(VT_WINDOWS)
    foreach(target IN LISTS VT_SPEED_CRITICAL_TARGETS)
      target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-O3>)
    endforeach()
    foreach(source IN LISTS VT_SPEED_CRITICAL_SOURCES)
      get_filename_component(folder ${CMAKE_SOURCE_DIR}/${source} DIRECTORY)
      set_source_files_properties(${CMAKE_SOURCE_DIR}/${source} DIRECTORY ${folder}
        PROPERTIES COMPILE_OPTIONS $<$<CONFIG:Release>:-O3>)
    endforeach()
  endif()
endfunction()

# The code of the three shipped programs (install.exe, uninstall.exe, setup.exe) and of every
# library they link: built without exceptions (nothing catches one), so no function needs the
# exception runtime (nor the toolchain's printf family: numbers are written digit by digit,
# which spares a C99 formatter with floating-point conversion, about 18 KB a program).
# common/terminate_handler.cpp takes the rest of the C++ runtime's weight away. Called once
# every room is added.
set(VT_SHIPPED_CODE_TARGETS
  vt_format cabinet cab_lzx cab_mszip cab_quantum
  vt_common vt_common_win32 vt_protected_folder vt_system_library vt_terminate_handler
  install_core install_actions install_wizard install_unattended install_program
  uninstall_logic uninstall_win32 uninstall
  launcher_logic launcher_lzx launcher_win32 setup_launcher setup_launcher_user)
function(vt_trim_shipped_code)
  if(VT_WINDOWS)
    foreach(target IN LISTS VT_SHIPPED_CODE_TARGETS)
      target_compile_options(${target} PRIVATE -fno-exceptions)
    endforeach()
  endif()
endfunction()
