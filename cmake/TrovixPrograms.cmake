# The programs of Trovix live side by side: the tray starts trovix_desktop, the launcher starts
# trovix_server and the server starts trovix_probe from the folder of their own program file. So
# every program lands in one folder of the build, bin/, and an install puts the same set into
# the bin/ folder of its prefix (`cmake --install build --prefix ~/.local`).
include(GNUInstallDirs)
set(TROVIX_PROGRAM_DIR ${PROJECT_BINARY_DIR}/bin)

# trovix_program(<target>): builds the program into bin/ and installs it there.
function(trovix_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TROVIX_PROGRAM_DIR})
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
