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

# After each link of a program that ships, its import table and manifest are checked
# (cmake/check_program.cmake): level is the manifest's requestedExecutionLevel.
function(vt_check_program target level)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM=$<TARGET_FILE:${target}> -DLEVEL=${level}
            -P ${CMAKE_SOURCE_DIR}/cmake/check_program.cmake
    VERBATIM)
endfunction()

# The libraries of the Windows programs that keep speed-optimised code (see -Os above); called
# once every room is added.
set(VT_SPEED_CRITICAL_TARGETS vt_format cabinet cab_lzx cab_mszip cab_quantum)
function(vt_keep_speed_critical_code)
  if(VT_WINDOWS)
    foreach(target IN LISTS VT_SPEED_CRITICAL_TARGETS)
      target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-O3>)
    endforeach()
  endif()
endfunction()
