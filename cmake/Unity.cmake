# trovix_unity(<target> BATCH <n>) compiles the target's C++ sources in groups of up to n (0: all
# in one): each group is one generated source that includes its members, so the headers they share
# are parsed once per group instead of once per member. The members stay in the target as headers.
#
# CMake's own UNITY_BUILD includes the members by absolute path, which puts the checkout's path in
# every __FILE__ and line marker, so a clone at another path never shares a compiler-cache entry.
# Here a group includes its members by a path relative to itself: two clones whose build folders
# lie at the same place inside them compile the same text.
#
# Members of one group share a translation unit: two file-local helpers of the same name in one
# target do not compile (give each a name that says what it does).
function(trovix_unity target)
  cmake_parse_arguments(U "" "BATCH" "" ${ARGN})
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(unity_dir ${binary_dir}/unity/${target})
  set(members)
  foreach(src ${sources})
    if(src MATCHES "\\.cpp$")
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${source_dir})
      list(APPEND members ${src})
    endif()
  endforeach()
  list(LENGTH members count)
  if(count LESS 2)
    return()
  endif()
  if(NOT U_BATCH OR U_BATCH GREATER count)
    set(U_BATCH ${count})
  endif()

  # GCC takes an included .cpp for a header, and a header's class with a member of a file-local
  # type for a mistake.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)

  set(group 0)
  set(filled 0)
  set(content "")
  foreach(src ${members})
    cmake_path(RELATIVE_PATH src BASE_DIRECTORY ${unity_dir} OUTPUT_VARIABLE rel)
    string(APPEND content "#include \"${rel}\"\n")
    set_source_files_properties(${src} PROPERTIES HEADER_FILE_ONLY ON)
    math(EXPR filled "${filled} + 1")
    if(filled EQUAL U_BATCH)
      file(CONFIGURE OUTPUT ${unity_dir}/unity_${group}.cpp CONTENT "${content}")
      target_sources(${target} PRIVATE ${unity_dir}/unity_${group}.cpp)
      math(EXPR group "${group} + 1")
      set(filled 0)
      set(content "")
    endif()
  endforeach()
  if(filled GREATER 0)
    file(CONFIGURE OUTPUT ${unity_dir}/unity_${group}.cpp CONTENT "${content}")
    target_sources(${target} PRIVATE ${unity_dir}/unity_${group}.cpp)
  endif()
endfunction()
