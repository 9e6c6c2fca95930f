# Use ccache when it is installed. Paths are hashed relative to the source
# tree so that separate build folders share one cache.
find_program(SORNAVE_CCACHE ccache)
if(SORNAVE_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER   ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime ${SORNAVE_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
endif()
