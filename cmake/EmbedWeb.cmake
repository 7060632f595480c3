# Compiles the web client (web/) into the server program.
#
# Included from a CMakeLists.txt, this file defines trovix_embed_web(<target>): when the client's
# sources change, the build runs `npm ci` (only when node_modules does not match
# package-lock.json), `npm run build` into the build folder, and scripts/embed-web.py, and adds
# the generated source (routers::htmlFS(), a table over the client's bytes that the assembler
# reads from a data file beside it) to <target>. The target's property TROVIX_WEB_DIST names the
# built client folder, for tests that compare what is served with it.
#
# Run with `cmake -P` (as that build step does) it performs those three steps. Several build
# folders share web/node_modules, so the steps run under a file lock.

if(CMAKE_SCRIPT_MODE_FILE)
  foreach(var WEB_DIR OUT_DIR NPM PYTHON GENERATOR OUTPUT)
    if(NOT DEFINED ${var})
      message(FATAL_ERROR "EmbedWeb.cmake: ${var} is not set")
    endif()
  endforeach()

  function(run_step)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WEB_DIR}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      string(REPLACE ";" " " shown "${ARGN}")
      message(FATAL_ERROR "web client build step failed (${rc}): ${shown}")
    endif()
  endfunction()

  string(MD5 web_dir_hash "${WEB_DIR}")
  set(lock_dir "$ENV{TMPDIR}")
  if(NOT lock_dir)
    set(lock_dir "/tmp")
  endif()
  file(LOCK "${lock_dir}/trovix-web-${web_dir_hash}.lock" GUARD PROCESS TIMEOUT 1200)

  set(installed "${WEB_DIR}/node_modules/.package-lock.json")
  if(NOT EXISTS "${installed}" OR "${WEB_DIR}/package-lock.json" IS_NEWER_THAN "${installed}")
    run_step("${NPM}" ci --no-audit --no-fund)
  endif()
  run_step("${NPM}" run build -- --outDir "${OUT_DIR}/dist" --emptyOutDir)
  # Files built elsewhere that the site serves beside the client (the video caller's package).
  foreach(extra ${EXTRA_FILES})
    file(COPY "${extra}" DESTINATION "${OUT_DIR}/dist")
  endforeach()
  run_step("${PYTHON}" "${GENERATOR}" "${OUT_DIR}/dist" "${OUTPUT}" html)
  return()
endif()

# trovix_embed_web(<target> [EXTRA_FILES <file>...]): EXTRA_FILES are served at the site root too.
function(trovix_embed_web target)
  cmake_parse_arguments(W "" "" "EXTRA_FILES" ${ARGN})
  set(web "${PROJECT_SOURCE_DIR}/web")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/web")
  set(generated "${out}/htmlFS.cpp")
  set(generated_data "${out}/htmlFS.bin")
  find_program(TROVIX_NPM npm REQUIRED)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)

  file(GLOB_RECURSE web_sources CONFIGURE_DEPENDS "${web}/src/*" "${web}/public/*")
  list(APPEND web_sources
    "${web}/index.html" "${web}/package.json" "${web}/package-lock.json"
    "${web}/vite.config.ts" "${web}/tsconfig.json")

  add_custom_command(
    OUTPUT "${generated}" "${generated_data}"
    COMMAND "${CMAKE_COMMAND}"
      "-DWEB_DIR=${web}" "-DOUT_DIR=${out}" "-DNPM=${TROVIX_NPM}"
      "-DPYTHON=${Python3_EXECUTABLE}" "-DGENERATOR=${PROJECT_SOURCE_DIR}/scripts/embed-web.py"
      "-DOUTPUT=${generated}" "-DEXTRA_FILES=${W_EXTRA_FILES}"
      -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
    DEPENDS ${web_sources} ${W_EXTRA_FILES} "${PROJECT_SOURCE_DIR}/scripts/embed-web.py" "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
    COMMENT "Building the web client and embedding it"
    VERBATIM USES_TERMINAL)

  target_sources(${target} PRIVATE "${generated}")
  # a table-only source: the shared precompiled header would only add time
  set_source_files_properties("${generated}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON
    OBJECT_DEPENDS "${generated_data}")
  set_property(TARGET ${target} PROPERTY TROVIX_WEB_DIST "${out}/dist")
endfunction()
