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

# vorta_library(NAME DIR [SOURCES FILE...] [SEES FOLDER...] [DEPS ...]): a
# static library from every .cpp under DIR, or, with SOURCES, from just the
# files of DIR named there (a folder that also holds a program's main).
# Globbing lets a new concept file join the build without touching CMake.
# With SEES, the library's include path is an include root that holds only the
# folders given (its own and those of the libraries it builds on), and it
# hands that root on to whatever links it; without it, the whole source tree.
# DEPS are what the library builds on, handed on too; with VORTA_CHECK_LINKS
# the build checks that the library uses nothing else (vorta_check_links).
function(vorta_library name dir)
  cmake_parse_arguments(ARG "" "" "SOURCES;SEES;DEPS" ${ARGN})
  if(ARG_SEES)
    vorta_include_root(includes ${name} ${ARG_SEES})
  else()
    set(includes ${CMAKE_SOURCE_DIR})
  endif()
  if(ARG_SOURCES)
    set(all "")
    foreach(file IN LISTS ARG_SOURCES)
      get_filename_component(file ${file} ABSOLUTE BASE_DIR ${dir})
      list(APPEND all ${file})
    endforeach()
    set(srcs ${all})
  else()
    file(GLOB_RECURSE all CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    set(srcs ${all})
  endif()
  list(FILTER srcs INCLUDE REGEX "\\.cpp$")
  if(srcs)
    add_library(${name} STATIC ${all})
    target_include_directories(${name} PUBLIC ${includes})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    vorta_check_links(${name})
  else()
    # Nothing written here yet: an interface target keeps dependants linking.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${includes})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# vorta_check_links(LIBRARY): with VORTA_CHECK_LINKS, a program of the build
# tree, link-check/LIBRARY, made of every object file of the static LIBRARY
# and linked against only what LIBRARY declares (its DEPS, and what they
# declare in turn) and an empty main(). Every library is static, and a
# static library's uses are resolved only where a program is linked, from all
# the program links: a use the library never declared goes unnoticed as long
# as every program that links it links the other library too. Here nothing
# else is on the link line: a function, class or variable of a library, or of
# a system or Qt library, that LIBRARY uses without declaring it is an
# undefined symbol, and the build stops there naming it and the file that uses
# it. To see it, give demos/common back the whole tree to see and only
#   DEPS vorta_forms vorta_data
# and build: link-check/vorta_demo_common fails with "undefined symbol:
# TkdReport::TkdReport(TComponent*)" and the other engine and preview
# functions the demos' common part calls.
#
# Why a program rather than a shared companion library linked with
# --no-undefined: a program is linked from the archive the build makes anyway,
# with no second set of object files and no flags of its own, and it links
# alike with and without the sanitizers and the fuzzers' coverage, whose
# run-time symbols only a program brings in (a shared library would find them
# undefined). The cost is one link per library, a second or less each;
# nothing of it is installed or run. Dependencies count as declared when they
# come through another declared one, as include roots do: an engine stage
# names only the stage below it and builds on all of them.
function(vorta_check_links name)
  if(NOT VORTA_CHECK_LINKS)
    return()
  endif()
  if(NOT TARGET vorta_link_check_main)
    # The main() a program needs, weak, so that a library with its own main()
    # (the tests' support) replaces it.
    add_library(vorta_link_check_main OBJECT ${CMAKE_SOURCE_DIR}/cmake/link_check_main.cpp)
    set_target_properties(vorta_link_check_main PROPERTIES AUTOMOC OFF)
  endif()
  set(check ${name}_link_check)
  add_executable(${check} $<TARGET_OBJECTS:vorta_link_check_main>)
  # Every member of the archive, not only those a main() would pull in.
  target_link_options(${check} PRIVATE
    LINKER:--whole-archive $<TARGET_FILE:${name}> LINKER:--no-whole-archive)
  target_link_libraries(${check} PRIVATE ${name})
  set_target_properties(${check} PROPERTIES
    AUTOMOC OFF
    OUTPUT_NAME ${name}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/link-check)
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
