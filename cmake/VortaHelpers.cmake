# vorta_include_root(VAR NAME FOLDER...): a folder of the build tree,
# include/NAME, that holds a symbolic link for each source folder given
# (relative to the source root, e.g. engine/core) at the same relative path,
# and nothing else. With it as its include path, a library finds only the
# headers of those folders: an include of any other folder of the project is
# not found, and the build stops there. Made afresh at every configure.
function(vorta_include_root var name)
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  # Removes the links, never what they point at.
  file(REMOVE_RECURSE ${root})
  foreach(folder IN LISTS ARGN)
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  set(${var} ${root} PARENT_SCOPE)
endfunction()

# vorta_library(NAME DIR [SEES FOLDER...] [DEPS ...]): a static library from
# every .cpp under DIR. Globbing lets a new concept file join the build
# without touching CMake. With SEES, the library's include path is an include
# root that holds only the folders given (its own and those of the libraries
# it builds on), and it hands that root on to whatever links it; without it,
# the whole source tree.
function(vorta_library name dir)
  cmake_parse_arguments(ARG "" "" "SEES;DEPS" ${ARGN})
  if(ARG_SEES)
    vorta_include_root(includes ${name} ${ARG_SEES})
  else()
    set(includes ${CMAKE_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  list(FILTER srcs INCLUDE REGEX "\\.cpp$")
  if(srcs)
    file(GLOB_RECURSE all CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    add_library(${name} STATIC ${all})
    target_include_directories(${name} PUBLIC ${includes})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    # Nothing written here yet: an interface target keeps dependants linking.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${includes})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# vorta_test(NAME DIR [DEPS ...]): one GoogleTest executable from DIR/*.cpp, run
# by CTest headless.
function(vorta_test name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock vorta_testsupport)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;LANG=C.UTF-8;${VORTA_SANITIZER_ENV}"
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    TIMEOUT 600)
endfunction()

# What a sanitizer build's programs run with: stack traces with every report,
# and the leak suppressions for system libraries.
set(VORTA_SANITIZER_ENV "")
if(VORTA_SANITIZE)
  set(VORTA_SANITIZER_ENV
      "ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0")
endif()
