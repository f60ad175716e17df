# CMake toolchain file of the KX toolchain: C sources compile with kxc, .src
# sources assemble with asmkx, executables link with ravbind into absolute
# ELF modules (.abs) and static libraries are built by ravbind's librarian
# (.lib).  Used as
#
#   cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE=<prefix>/share/kx/kx-toolchain.cmake \
#         -DKX_CPU=kxb -DKX_ENDIAN=big <source folder>
#
# The programs are taken from the installed tree this file belongs to; every
# compiler and assembler run gets KXC_LIB (the tool folder) and KXC_TMP (a
# folder of the build tree), so a build does not depend on the shell that
# started it.  kxc writes a make rule per unit (-dependfile), which Ninja and
# the Makefile generators read, and the project's source and build folders
# are mapped in what the objects record (-prefix_map), so that two checkouts
# built with the same SOURCE_DATE_EPOCH give the same bytes.
cmake_minimum_required(VERSION 3.20)

set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR kx)

get_filename_component(KX_ROOT "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(KX_TOOL_DIR "${KX_ROOT}/lib/kx" CACHE PATH "The tool folder (KXC_LIB) of the KX toolchain")
set(KX_CPU "kxb" CACHE STRING "Processor model given to kxc and asmkx (-cpu)")
set(KX_ENDIAN "big" CACHE STRING "Byte order given to kxc and asmkx (-endian): big or little")
set_property(CACHE KX_ENDIAN PROPERTY STRINGS big little)
option(KX_PREFIX_MAP "Map the source and build folders in what objects record (-prefix_map)" ON)
set(KX_WORK_DIR "${CMAKE_BINARY_DIR}/kxtmp" CACHE PATH "KXC_TMP of the build's compilations")
file(MAKE_DIRECTORY "${KX_WORK_DIR}")
# asmkx's debugging information names the source by its full path, which no
# prefix map changes (Compiler/KX-ASM.cmake)
option(KX_ASM_DEBUG "Assemble with -debug in the Debug and RelWithDebInfo builds" OFF)

set(CMAKE_C_COMPILER "${KX_ROOT}/bin/kxc")
set(CMAKE_ASM_COMPILER "${KX_ROOT}/bin/asmkx")
set(CMAKE_LINKER "${KX_ROOT}/bin/ravbind")
set(KX_STDGEN "${KX_ROOT}/bin/kxstdgen")
# the simulator's start-up (simstart.src) and low-level interface (simio.src)
set(KX_START_DIR "${CMAKE_CURRENT_LIST_DIR}/start")
set(CMAKE_AR "${KX_ROOT}/bin/ravbind")
foreach(program CMAKE_C_COMPILER CMAKE_ASM_COMPILER CMAKE_LINKER)
  if(NOT EXISTS "${${program}}")
    message(FATAL_ERROR "KX toolchain: ${${program}} not found (is this file in <prefix>/share/kx?)")
  endif()
endforeach()

# The compiler is known, not identified: CMake's identification compiles a
# probe with GNU-style options, which kxc does not take.  Its version is
# asked of kxc itself, once per build folder, and reported as CMake reports
# an identified compiler's; an install whose kxc does not answer stops here.
if(NOT KX_C_COMPILER_VERSION)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "KXC_LIB=${KX_TOOL_DIR}" "KXC_TMP=${KX_WORK_DIR}"
                          "${CMAKE_C_COMPILER}" -help
                  OUTPUT_VARIABLE _kx_help ERROR_VARIABLE _kx_help)
  if(NOT _kx_help MATCHES "KX SERIES C/C\\+\\+ Compiler V\\.([0-9.]+)")
    message(FATAL_ERROR "KX toolchain: ${CMAKE_C_COMPILER} -help does not name the KX compiler:\n${_kx_help}")
  endif()
  set(KX_C_COMPILER_VERSION "${CMAKE_MATCH_1}" CACHE INTERNAL "The version of kxc")
  message(STATUS "The C compiler identification is KX ${KX_C_COMPILER_VERSION}")
endif()
set(CMAKE_C_COMPILER_ID KX)
set(CMAKE_C_COMPILER_VERSION "${KX_C_COMPILER_VERSION}")
set(CMAKE_C_COMPILER_ID_RUN TRUE)
set(CMAKE_C_COMPILER_FORCED TRUE)
set(CMAKE_C_COMPILER_WORKS TRUE)
set(CMAKE_C_STANDARD_COMPUTED_DEFAULT 90)
set(CMAKE_C_EXTENSIONS_COMPUTED_DEFAULT OFF)
set(CMAKE_ASM_COMPILER_ID KX)

# How the programs are started (the rules, the flags of the build types,
# the file names) is in the modules Compiler/KX-C.cmake and
# Compiler/KX-ASM.cmake beside this file, which CMake's C and assembler
# set-up read for the identification KX.  Every compile and assemble step
# starts through kx-launch, which gives it KXC_LIB and KXC_TMP, joins the
# -include= folders and -define= names that CMake gives one option each into
# kxc's one list of each, and writes the make rule of an assembler source.
list(APPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}/Modules")
set(KX_LAUNCH "${CMAKE_CURRENT_LIST_DIR}/kx-launch")
set(CMAKE_FIND_LIBRARY_PREFIXES "")
set(CMAKE_FIND_LIBRARY_SUFFIXES .lib)

# Nothing of the host is searched for the target.
set(CMAKE_FIND_ROOT_PATH "${KX_ROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# kx_add_image(<executable> [HEX|SREC] [OUTPUT <file>]): an Intel HEX (the
# default) or S-record image of a linked module, made by ravbind's converter
# whenever the module changes and built with the project (target
# <executable>_hex or <executable>_srec).
function(kx_add_image target)
  cmake_parse_arguments(ARG "HEX;SREC" "OUTPUT" "" ${ARGN})
  if(ARG_HEX AND ARG_SREC)
    message(FATAL_ERROR "kx_add_image(${target}): HEX or SREC, not both")
  endif()
  if(ARG_SREC)
    set(form stype)
    set(suffix mot)
    set(kind srec)
  else()
    set(form hexadecimal)
    set(suffix hex)
    set(kind hex)
  endif()
  if(NOT ARG_OUTPUT)
    set(ARG_OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${target}.${suffix}")
  endif()
  add_custom_command(OUTPUT "${ARG_OUTPUT}"
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${ARG_OUTPUT}"
    COMMAND "${CMAKE_LINKER}" -nologo "$<TARGET_FILE:${target}>" -form=${form} "-output=${ARG_OUTPUT}"
    DEPENDS ${target} "$<TARGET_FILE:${target}>"
    COMMENT "KX image ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${target}_${kind} ALL DEPENDS "${ARG_OUTPUT}")
endfunction()

# kx_add_c_library(<name> [HEADERS <group>...] [OPTIONS <kxc option>...]):
# the C library of the project's model, built by kxstdgen from the library
# sources of the installed toolchain with -cpu=${KX_CPU}, -endian=${KX_ENDIAN}
# and the OPTIONS (those that change the code for the model, such as -fpu=,
# -double=float or -round=nearest, which the program is compiled with too),
# as the imported library <name> that target_link_libraries links.  HEADERS
# chooses the groups (kxstdgen -head=; default ctype stdio stdlib string).
# The library is <build folder>/<name>.lib, built again when the options or
# the toolchain change.
function(kx_add_c_library name)
  cmake_parse_arguments(ARG "" "" "HEADERS;OPTIONS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kx_add_c_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_HEADERS)
    set(ARG_HEADERS ctype stdio stdlib string)
  endif()
  list(JOIN ARG_HEADERS "," heads)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${name}.lib")
  # kxstdgen runs in the library's folder and names the library relative to
  # it: the librarian's subcommand file takes no name with a blank
  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${KX_WORK_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${output}"
    COMMAND "${CMAKE_COMMAND}" -E env "KXC_LIB=${KX_TOOL_DIR}" "KXC_TMP=${KX_WORK_DIR}"
            "${KX_STDGEN}" -head=${heads} -cpu=${KX_CPU} -endian=${KX_ENDIAN} ${ARG_OPTIONS} -output=${name}.lib
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    DEPENDS "${KX_STDGEN}" "${KX_TOOL_DIR}/libsrc.pak" "${KX_TOOL_DIR}/libinc.pak"
    COMMENT "KX C library ${output}"
    VERBATIM)
  add_custom_target(${name}_build DEPENDS "${output}")
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION "${output}")
  add_dependencies(${name} ${name}_build)
endfunction()
