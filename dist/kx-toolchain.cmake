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

# kxc takes no GNU-style options: the compiler is known, not identified.
set(CMAKE_C_COMPILER_FORCED TRUE)
set(CMAKE_C_COMPILER_ID KX)
set(CMAKE_C_COMPILER_WORKS TRUE)
set(CMAKE_C_STANDARD_COMPUTED_DEFAULT 90)
set(CMAKE_C_EXTENSIONS_COMPUTED_DEFAULT OFF)
set(CMAKE_ASM_COMPILER_ID KX)
set(CMAKE_ASM_SOURCE_FILE_EXTENSIONS src)
set(CMAKE_C_SOURCE_FILE_EXTENSIONS c)

set(CMAKE_C_OUTPUT_EXTENSION .obj)
set(CMAKE_ASM_OUTPUT_EXTENSION .obj)
# asmkx takes no object name with a second suffix (start.src.obj): start.obj
set(CMAKE_ASM_OUTPUT_EXTENSION_REPLACE 1)
set(CMAKE_FIND_LIBRARY_PREFIXES "")
set(CMAKE_FIND_LIBRARY_SUFFIXES .lib)

# the include flags are set by CMake's language set-up after this file: they
# come from the rules file CMake reads last
set(CMAKE_USER_MAKE_RULES_OVERRIDE "${CMAKE_CURRENT_LIST_DIR}/kx-rules.cmake")
set(CMAKE_C_DEFINE_FLAG "-define=")
set(CMAKE_ASM_DEFINE_FLAG "-define=")
set(CMAKE_LINK_LIBRARY_FILE_FLAG "-library=")
set(CMAKE_LINK_LIBRARY_FLAG "-library=")

# The rules.  Every compile and assemble step starts through kx-launch, which
# gives it KXC_LIB and KXC_TMP, joins the -include= folders and -define= names
# that CMake gives one option each into kxc's one list of each, and writes the
# make rule of an assembler source.  Words are quoted for the shell that Ninja
# and make start, so that folders whose names hold blanks stay one word.
set(KX_LAUNCH "${CMAKE_CURRENT_LIST_DIR}/kx-launch")
set(_kx_launch "\"${KX_LAUNCH}\" \"${KX_TOOL_DIR}\" \"${KX_WORK_DIR}\"")
set(CMAKE_C_COMPILE_OBJECT "${_kx_launch} <CMAKE_C_COMPILER> -nologo <DEFINES> <INCLUDES> <FLAGS> -objectfile=<OBJECT> <SOURCE>")
# .INCLUDE names in a source are taken from the source's own folder
# (-chgincpath), as a C unit's quoted includes are, not from the build folder
set(CMAKE_ASM_COMPILE_OBJECT "${_kx_launch} -makerule=<DEP_FILE> <CMAKE_ASM_COMPILER> <SOURCE> -nologo -chgincpath <DEFINES> <INCLUDES> <FLAGS> -object=<OBJECT>")
set(CMAKE_C_LINK_EXECUTABLE "<CMAKE_LINKER> -nologo <LINK_FLAGS> <OBJECTS> <LINK_LIBRARIES> -output=<TARGET>")
set(CMAKE_ASM_LINK_EXECUTABLE "${CMAKE_C_LINK_EXECUTABLE}")
# the librarian adds to a library that exists: each build starts a new one
set(CMAKE_C_CREATE_STATIC_LIBRARY "<CMAKE_COMMAND> -E rm -f <TARGET>" "<CMAKE_AR> -nologo -form=library <OBJECTS> -output=<TARGET>")
set(CMAKE_ASM_CREATE_STATIC_LIBRARY "${CMAKE_C_CREATE_STATIC_LIBRARY}")

# Header dependencies: kxc's make rule of each unit.
set(CMAKE_DEPFILE_FLAGS_C "-dependfile=<DEP_FILE>")
set(CMAKE_C_DEPFILE_FORMAT gcc)
set(CMAKE_C_DEPENDS_USE_COMPILER TRUE)
# an assembler source's rule: kx-launch -makerule= from asmkx's list
set(CMAKE_ASM_DEPFILE_FORMAT gcc)
set(CMAKE_ASM_DEPENDS_USE_COMPILER TRUE)

# The model and byte order; the build types in the toolchain's own forms.
set(CMAKE_C_FLAGS_INIT "-cpu=${KX_CPU} -endian=${KX_ENDIAN}")
set(CMAKE_ASM_FLAGS_INIT "-cpu=${KX_CPU} -endian=${KX_ENDIAN}")
if(KX_PREFIX_MAP)
  # the build folder first: it often lies inside the source folder
  string(APPEND CMAKE_C_FLAGS_INIT " \"-prefix_map=${CMAKE_BINARY_DIR}=build\" \"-prefix_map=${CMAKE_SOURCE_DIR}=.\"")
endif()
set(CMAKE_C_FLAGS_DEBUG_INIT "-debug -optimize=0")
set(CMAKE_C_FLAGS_RELEASE_INIT "-optimize=1")
set(CMAKE_C_FLAGS_MINSIZEREL_INIT "-size")
set(CMAKE_C_FLAGS_RELWITHDEBINFO_INIT "-debug -optimize=1")
# asmkx's debugging information names the source by its full path, which no
# prefix map changes: the assembler's -debug is asked for by KX_ASM_DEBUG
# (objects then differ between checkouts in different folders)
option(KX_ASM_DEBUG "Assemble with -debug in the Debug and RelWithDebInfo builds" OFF)
if(KX_ASM_DEBUG)
  set(CMAKE_ASM_FLAGS_DEBUG_INIT "-debug")
  set(CMAKE_ASM_FLAGS_RELWITHDEBINFO_INIT "-debug")
else()
  set(CMAKE_ASM_FLAGS_DEBUG_INIT "")
  set(CMAKE_ASM_FLAGS_RELWITHDEBINFO_INIT "")
endif()
set(CMAKE_ASM_FLAGS_RELEASE_INIT "")
set(CMAKE_ASM_FLAGS_MINSIZEREL_INIT "")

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
