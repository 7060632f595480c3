# Third-party libraries, all from Debian 12 packages.
find_package(Boost 1.81.0 EXACT REQUIRED COMPONENTS json url filesystem)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(yaml-cpp REQUIRED)
find_package(spdlog REQUIRED)
find_package(fmt REQUIRED)
find_package(pugixml REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips-cpp)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(UCHARDET REQUIRED IMPORTED_TARGET uchardet)
pkg_check_modules(HIREDIS REQUIRED IMPORTED_TARGET hiredis)
pkg_check_modules(MARIADB REQUIRED IMPORTED_TARGET libmariadb)

# SOCI ships no CMake package on Debian: make imported targets by hand.
find_path(SOCI_INCLUDE_DIR soci/soci.h REQUIRED)
foreach(part core sqlite3 mysql)
  find_library(SOCI_${part}_LIBRARY soci_${part} REQUIRED)
  add_library(Soci::${part} UNKNOWN IMPORTED)
  set_target_properties(Soci::${part} PROPERTIES
    IMPORTED_LOCATION "${SOCI_${part}_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${SOCI_INCLUDE_DIR}")
endforeach()
target_link_libraries(Soci::sqlite3 INTERFACE Soci::core SQLite::SQLite3)
target_link_libraries(Soci::mysql INTERFACE Soci::core PkgConfig::MARIADB)
