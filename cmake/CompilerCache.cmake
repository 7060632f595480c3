# Compiles through ccache when it is installed. Every layer above utils includes its precompiled
# header with -include, and ccache caches such compiles only when told that the header's macros
# and __DATE__/__TIME__ do not matter; the header files the build writes just before a compile
# would otherwise also look "too new" to cache. Paths under the source folder are hashed relative
# to it, and the working folder (in the debug information) is left out of the hash, so clones at
# different paths share the cache. The settings travel with the build, so they hold on any
# machine whatever its ccache configuration.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(TROVIX_CCACHE_SLOPPINESS pch_defines,time_macros,include_file_mtime,include_file_ctime)
  foreach(lang C CXX)
    set(CMAKE_${lang}_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=${TROVIX_CCACHE_SLOPPINESS}
        CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${CCACHE_PROGRAM})
  endforeach()
endif()
