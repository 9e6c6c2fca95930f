# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix thread model,
# which std::thread and JUCE's threads need).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SORNAVE_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER   ${SORNAVE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SORNAVE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${SORNAVE_MINGW_TRIPLE}-windres)
set(CMAKE_AR           ${SORNAVE_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB       ${SORNAVE_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "Ranlib")

# Headers and libraries come from the MinGW sysroot only (plus the prefixes a
# build adds to CMAKE_FIND_ROOT_PATH); programs such as juceaide from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${SORNAVE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Link the compiler's runtime and winpthreads in, so that the modules and
# programs import only system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
