# Small helpers shared by every component's CMakeLists.txt.

# GoogleTest only for the tests (KX_TESTS).
if(KX_TESTS)
  find_package(GTest REQUIRED)
endif()
find_package(Threads REQUIRED)

macro(kx_component dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endmacro()

# kx_subdirectories(): every folder of the current one that has a
# CMakeLists.txt (one benchmark, fuzz target set or lit folder each).
function(kx_subdirectories)
  file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(d ${dirs})
    if(IS_DIRECTORY ${d} AND EXISTS ${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()

# The GoogleTest header is most of what a test source costs to compile: it is
# precompiled once and every test program reuses it (KX_GTEST_PCH=OFF compiles
# it in every source, for compilers or caches that do not take it).
option(KX_GTEST_PCH "Precompile the GoogleTest header for the test programs" ON)

# The test programs' own code (the test cases and their fixtures) is compiled
# without optimization: optimizing the expanded assertions is most of what a
# test source costs, and the code under test comes from the libraries, which
# keep the build type's optimization.  KX_TEST_OPTIMIZE=ON optimizes the test
# code as well (a search for warnings that only the optimizer finds).
option(KX_TEST_OPTIMIZE "Optimize the test programs' own code as the build type does" OFF)
set(KX_TEST_COMPILE_OPTIONS)
if(NOT KX_TEST_OPTIMIZE)
  set(KX_TEST_COMPILE_OPTIONS -O0)
endif()

if(KX_TESTS AND KX_GTEST_PCH)
  file(WRITE ${CMAKE_BINARY_DIR}/kx_gtest_pch.cpp "// The source of the precompiled GoogleTest header.\n")
  add_library(kx_gtest_pch OBJECT ${CMAKE_BINARY_DIR}/kx_gtest_pch.cpp)
  target_link_libraries(kx_gtest_pch PRIVATE GTest::gtest)
  # the header is only used by sources compiled with the same options
  target_compile_options(kx_gtest_pch PRIVATE ${KX_TEST_COMPILE_OPTIONS})
  target_precompile_headers(kx_gtest_pch PRIVATE <gtest/gtest.h>)
endif()

# The standard headers are most of what a source of the toolchain costs to
# compile: <functional>, <string>, <vector> and <algorithm> alone are some
# forty thousand lines, read again for every source.
# kx_std_pch(<target> [SKIP <sources...>]) precompiles these headers once for
# the library and puts them in front of every C++ source of it but the SKIP
# ones (paths from the project's root; KX_STD_PCH=OFF reads the headers in
# every source as before).  The objects are the same, byte for byte, as those
# compiled without it; a source is skipped when that is not so, or when it
# names a macro of the C library's headers (L_INCR ...) that it never
# includes itself.
option(KX_STD_PCH "Precompile the standard headers for the toolchain's libraries" ON)
set(KX_STD_PCH_HEADERS <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <new> <utility> <initializer_list>
    <type_traits> <string> <string_view> <vector> <algorithm> <functional> <unordered_map> <unordered_set>
    <map> <memory>)
function(kx_std_pch target)
  cmake_parse_arguments(ARG "" "" "SKIP" ${ARGN})
  if(NOT KX_STD_PCH OR NOT TARGET ${target})
    return()
  endif()
  foreach(h IN LISTS KX_STD_PCH_HEADERS)
    target_precompile_headers(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${h}>)
  endforeach()
  foreach(f IN LISTS ARG_SKIP)
    set_source_files_properties(${PROJECT_SOURCE_DIR}/${f} TARGET_DIRECTORY ${target}
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endforeach()
endfunction()

# The test programs are compiled in batches (unity builds): a batch of
# consecutive sources of one folder is one compilation, so that the
# precompiled GoogleTest header (some eighty megabytes) is loaded, and the
# templates that every test source instantiates are compiled, once per batch
# instead of once per source.  The batches keep the sources' order, and so
# the order of the tests and the cases of each shard.  A source with
# definitions or options of its own (the folders of the build that it runs
# programs from) is compiled alone, and so are the ALONE sources of
# kx_add_gtest.  KX_TEST_UNITY=OFF compiles every test source alone, as a
# developer's edit-compile loop may prefer; the sources compile either way.
option(KX_TEST_UNITY "Compile the test programs' sources in batches (unity builds)" ON)
set(KX_TEST_UNITY_BATCH 8 CACHE STRING "Test sources per batch of a unity build")

# kx_gtest_batches(<target> <sources...>): called at the end of the folder
# that made the target, once every source has its properties.
macro(kx_gtest_flush_batch)
  list(LENGTH batch size)
  if(size EQUAL 1)
    list(APPEND sources ${batch})
  elseif(size GREATER 1)
    set(text "// The test sources of one batch, in their order.\n")
    foreach(b IN LISTS batch)
      string(APPEND text "#include \"${b}\"\n")
    endforeach()
    file(CONFIGURE OUTPUT ${out}/batch_${n}.cxx CONTENT "${text}" @ONLY)
    list(APPEND sources ${out}/batch_${n}.cxx)
    math(EXPR n "${n} + 1")
  endif()
  set(batch)
endmacro()
function(kx_gtest_batches name)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}.unity)
  set(batch)
  set(batch_folder)
  set(sources)
  set(n 0)
  foreach(f IN LISTS ARGN)
    set(alone FALSE)
    foreach(p COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES SKIP_PRECOMPILE_HEADERS
              SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(v ${f} ${p})
      if(v)
        set(alone TRUE)
      endif()
    endforeach()
    cmake_path(GET f PARENT_PATH folder)
    list(LENGTH batch size)
    if(alone OR NOT folder STREQUAL batch_folder OR size EQUAL KX_TEST_UNITY_BATCH)
      kx_gtest_flush_batch()
    endif()
    if(alone)
      list(APPEND sources ${f})
    else()
      list(APPEND batch ${f})
      set(batch_folder ${folder})
    endif()
  endforeach()
  kx_gtest_flush_batch()
  target_sources(${name} PRIVATE ${sources})
endfunction()

# kx_add_gtest(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>] [SHARDS <n>]
#              [ALONE <files...>])
# One GoogleTest program, run by CTest as one test, or with SHARDS as n tests
# <name>/0 ... <name>/<n-1> that each run every n-th of its cases (GoogleTest's
# sharding), so that a long program runs on several processors.  The ALONE
# sources are compiled alone in a unity build: those whose helpers clash with
# a neighbour's of the same name (one in an anonymous namespace of each).
# Nothing without KX_TESTS.
function(kx_add_gtest name)
  if(NOT KX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SHARDS" "SOURCES;LIBS;LABELS;ALONE" ${ARGN})
  if(KX_TEST_UNITY)
    # the sources as bracket arguments of the deferred call (a path may hold blanks)
    set(files)
    foreach(f IN LISTS ARG_SOURCES)
      cmake_path(ABSOLUTE_PATH f BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE f)
      string(APPEND files " [==[${f}]==]")
    endforeach()
    foreach(f IN LISTS ARG_ALONE)
      cmake_path(ABSOLUTE_PATH f BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE f)
      set_source_files_properties(${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
    add_executable(${name})
    cmake_language(EVAL CODE "cmake_language(DEFER CALL kx_gtest_batches [==[${name}]==]${files})")
    # A fixture in an anonymous namespace of a test source is fine in that
    # source; in a batch the source is an included file, and GCC then warns
    # of every class that holds one.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  else()
    add_executable(${name} ${ARG_SOURCES})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_options(${name} PRIVATE ${KX_TEST_COMPILE_OPTIONS})
  if(KX_GTEST_PCH)
    target_precompile_headers(${name} REUSE_FROM kx_gtest_pch)
    # With the header in front, GCC 12 inlines the string concatenations of the
    # expected texts further and warns about copies past the small-string
    # buffer that never happen.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
    endif()
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KX_TESTBIN_DIR})
  # Each test program's temporary files go to a folder of its own build (and
  # of its shard), so that two builds testing on one machine never share a
  # file name; the program runs in that folder too, so that the dump files a
  # test writes into the working folder (dump1.mopt, dump0.param ...) are
  # never written by two shards at once.
  set(env "KX_BIN=${CMAKE_BINARY_DIR}/bin;KX_TESTBIN=${KX_TESTBIN_DIR}")
  if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
    set(tmp ${CMAKE_BINARY_DIR}/test-tmp/${name})
    file(MAKE_DIRECTORY ${tmp})
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 WORKING_DIRECTORY ${tmp})
    set_tests_properties(${name} PROPERTIES LABELS "unit;${ARG_LABELS}" ENVIRONMENT "${env};TEST_TMPDIR=${tmp}/")
    return()
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(i RANGE ${last})
    set(tmp ${CMAKE_BINARY_DIR}/test-tmp/${name}/${i})
    file(MAKE_DIRECTORY ${tmp})
    add_test(NAME ${name}/${i} COMMAND ${name} --gtest_brief=1 WORKING_DIRECTORY ${tmp})
    # a program long enough to be sharded starts early (tests/CMakeLists.txt)
    set_tests_properties(${name}/${i} PROPERTIES LABELS "unit;${ARG_LABELS}" COST 100
      ENVIRONMENT "${env};TEST_TMPDIR=${tmp}/;GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${i}")
  endforeach()
endfunction()

# kx_add_gtest_order(<program> FILTER <pattern> SEED <n> REPEAT <k>)
# Runs some tests of a test program in k shuffled orders (from seed n): a test
# that leans on what another test left behind in the process (an option, a
# variable of the environment, a list of a unit that never ended) fails in
# one of them.  The filter names the tests that once did and those that left
# the state, so the run stays short.
function(kx_add_gtest_order program)
  if(NOT KX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "FILTER;SEED;REPEAT" "" ${ARGN})
  set(tmp ${CMAKE_BINARY_DIR}/test-tmp/${program}-order)
  file(MAKE_DIRECTORY ${tmp})
  add_test(NAME ${program}-order COMMAND ${program} --gtest_brief=1 --gtest_shuffle --gtest_random_seed=${ARG_SEED}
           --gtest_repeat=${ARG_REPEAT} --gtest_filter=${ARG_FILTER} WORKING_DIRECTORY ${tmp})
  set_tests_properties(${program}-order PROPERTIES LABELS "unit"
    ENVIRONMENT "KX_BIN=${CMAKE_BINARY_DIR}/bin;KX_TESTBIN=${KX_TESTBIN_DIR};TEST_TMPDIR=${tmp}/")
endfunction()

# kx_add_test_program(<name> SOURCES <files...> [LIBS <targets...>])
# A helper program used by tests only (the small phases of outside programs, generators); lands in
# build/testbin.  Nothing without KX_TESTS.
function(kx_add_test_program name)
  if(NOT KX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KX_TESTBIN_DIR})
endfunction()

# kx_add_fuzzer(<name> SOURCES <files...> [LIBS <targets...>])
# A libFuzzer target (LLVMFuzzerTestOneInput).  With KX_LIBFUZZER and clang it is a
# real fuzzer; otherwise it links a small driver that runs the function once per
# file named on the command line, so the target always builds.  Never run by CTest.
function(kx_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(KX_LIBFUZZER)
    add_executable(${name} ${ARG_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    # the driver is one object for every target
    if(NOT TARGET kx_fuzz_standalone)
      add_library(kx_fuzz_standalone OBJECT ${PROJECT_SOURCE_DIR}/fuzz/standalone_main.cpp)
    endif()
    add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:kx_fuzz_standalone>)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# kx_add_bench(<name> SOURCES <files...> [LIBS <targets...>])
# A benchmark program; built with the tests (KX_TESTS), never run by CTest.
function(kx_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# kx_link_static(<targets...>)
# Programs that make files start once per step (every program of the
# toolchain, and the prelinker the linker starts before every link) are linked
# with the C and C++ run-time libraries built in: they then start without the
# dynamic loader's symbol binding and do not touch the pages of five shared
# libraries, which is most of what a small compilation or link costs in time
# and resident memory.  Sanitizer and fuzzing builds keep the
# shared libraries (their run-times need them), and so does a host that has no
# static C library.
include(CheckCXXSourceCompiles)
function(kx_link_static)
  if(KX_SANITIZE OR KX_LIBFUZZER)
    return()
  endif()
  if(NOT DEFINED KX_HAVE_STATIC_RUNTIME)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static)
    check_cxx_source_compiles("#include <string>\nint main(int c, char**) { return static_cast<int>(std::string(c, 'x').size()); }"
                              KX_HAVE_STATIC_RUNTIME)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
  endif()
  if(KX_HAVE_STATIC_RUNTIME)
    foreach(t IN LISTS ARGN)
      target_link_options(${t} PRIVATE -static)
    endforeach()
  endif()
endfunction()

# kx_check_sanitizers()
# Sets KX_HAVE_SANITIZERS when the compiler builds and links a program with
# AddressSanitizer and UndefinedBehaviorSanitizer, non-position-independent
# as the twins below are; the tests' second linker and second compiler are
# built only then, and never in a build that is sanitized whole or fuzzed.
function(kx_check_sanitizers)
  if(KX_SANITIZE OR KX_LIBFUZZER OR DEFINED KX_HAVE_SANITIZERS)
    return()
  endif()
  set(CMAKE_REQUIRED_FLAGS -fsanitize=address,undefined -fno-pie)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=address,undefined -no-pie)
  check_cxx_source_compiles("int main() { return 0; }" KX_HAVE_SANITIZERS)
endfunction()

# kx_sanitized_twin(<target> <twin>)
# A copy of a library or program of the tree compiled unoptimized with both
# sanitizers: the same sources, include folders and definitions, linked with
# the twins of the libraries the original links (where they exist).  A
# program's twin lands in build/testbin/sanitized under the twin's own name
# (a second file named as the original would take over the original's name
# as a build target); a test links the original names to them.
# Unoptimized, since that is the cheapest to compile: -O1 costs two fifths
# more per source, more than the twins' tests win back at run time.  Not
# position-independent: a position-independent program of the sanitizers'
# metadata (some eighty megabytes of data for the back end) is relocated
# datum by datum every time it starts, a page fault for each of its pages
# and most of the processor time of a short run; the code is smaller too.
set(KX_SANITIZE_TWIN_OPTIONS -O0 -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer -fno-pie)
set(KX_SANITIZE_TWIN_LINK_OPTIONS -fsanitize=address,undefined -no-pie)
function(kx_sanitized_twin target twin)
  get_target_property(type ${target} TYPE)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(files)
  foreach(s IN LISTS sources)
    cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${dir} OUTPUT_VARIABLE f)
    list(APPEND files ${f})
  endforeach()
  if(type STREQUAL "STATIC_LIBRARY")
    add_library(${twin} STATIC)
  else()
    add_executable(${twin})
    set_target_properties(${twin} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KX_TESTBIN_DIR}/sanitized)
    target_link_options(${twin} PRIVATE ${KX_SANITIZE_TWIN_LINK_OPTIONS})
  endif()
  foreach(p INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS)
    get_target_property(v ${target} ${p})
    if(v)
      set_property(TARGET ${twin} PROPERTY ${p} ${v})
    endif()
  endforeach()
  target_compile_options(${twin} PRIVATE ${KX_SANITIZE_TWIN_OPTIONS})
  # the original's precompiled headers, made again with the twin's options,
  # and the sources that go without them
  get_target_property(pch ${target} PRECOMPILE_HEADERS)
  if(pch)
    set_property(TARGET ${twin} PROPERTY PRECOMPILE_HEADERS ${pch})
    foreach(f IN LISTS files)
      get_source_file_property(skip ${f} TARGET_DIRECTORY ${target} SKIP_PRECOMPILE_HEADERS)
      if(skip)
        set_source_files_properties(${f} TARGET_DIRECTORY ${twin} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endif()
  kx_twin_sources(${twin} ${files})
  foreach(p LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(libs ${target} ${p})
    set(mapped)
    foreach(l IN LISTS libs)
      if(TARGET ${l}_sanitized)
        list(APPEND mapped ${l}_sanitized)
      elseif(l)
        list(APPEND mapped ${l})
      endif()
    endforeach()
    if(mapped)
      set_property(TARGET ${twin} PROPERTY ${p} ${mapped})
    endif()
  endforeach()
endfunction()

# The twins' sources are compiled in batches, as the test programs' are: a
# twin's unit costs a tenth to a third of a second of processor time before
# its own code (the process, the precompiled header, the templates and
# inline functions every source compiles again), and the twins are about
# 1,400 sources.  scripts/twin_batches.py decides the batches when the
# project is configured, from the sources' text: a source with macros or
# pragmas of its own ends its batch or is compiled alone, and two sources
# whose helpers, types, variables, enumerators or unguarded headers would
# meet never share one (see the script).  An edit that adds such a thing
# to a source is seen at the next configure.  The sanitizers' options and
# checks are the same either way.  KX_TWIN_UNITY=OFF compiles every source
# alone.
option(KX_TWIN_UNITY "Compile the sanitized twins' sources in batches" ON)
set(KX_TWIN_UNITY_BATCH 8 CACHE STRING "Twin sources per batch")

# kx_twin_sources(<twin> <absolute paths...>): the twin's sources, grouped at
# the end of the project's configuration, once every source has its
# properties (the precompiled headers' SKIP lists come after the targets).
function(kx_twin_sources twin)
  if(NOT KX_TWIN_UNITY)
    target_sources(${twin} PRIVATE ${ARGN})
    return()
  endif()
  set_property(TARGET ${twin} APPEND PROPERTY KX_TWIN_SOURCES ${ARGN})
  # (a deferred call's arguments are read when it runs: the twin's name goes in now)
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [==[${PROJECT_SOURCE_DIR}]==] CALL kx_twin_batches [==[${twin}]==])")
  # a helper class in an anonymous namespace of a batched source (see kx_add_gtest)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${twin} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()
function(kx_twin_batches twin)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  get_target_property(files ${twin} KX_TWIN_SOURCES)
  set(listing)
  foreach(f IN LISTS files)
    set(alone "")
    foreach(p GENERATED SKIP_PRECOMPILE_HEADERS COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS
              INCLUDE_DIRECTORIES)
      get_source_file_property(v ${f} TARGET_DIRECTORY ${twin} ${p})
      if(v)
        set(alone "alone ")
      endif()
    endforeach()
    string(APPEND listing "${alone}${f}\n")
  endforeach()
  set(out ${CMAKE_BINARY_DIR}/twin-batches/${twin})
  file(WRITE ${out}.sources "${listing}")
  execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/twin_batches.py ${out}
                          ${KX_TWIN_UNITY_BATCH} ${out}.sources
                  OUTPUT_VARIABLE sources RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "scripts/twin_batches.py could not group the sources of ${twin}")
  endif()
  string(REPLACE "\n" ";" sources "${sources}")
  list(FILTER sources EXCLUDE REGEX "^$")
  target_sources(${twin} PRIVATE ${sources})
endfunction()
