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
