# The assembler asmkx as CMake's assembler (language ASM), read by CMake's
# assembler set-up for the identification KX that the toolchain file gives:
# .src sources, the rules, and the make rule of each source, which kx-launch
# writes from the list of the files .INCLUDE read (asmkx -dependency=).
include(Compiler/KX)

set(CMAKE_ASM_SOURCE_FILE_EXTENSIONS src)
set(CMAKE_ASM_OUTPUT_EXTENSION .obj)
# asmkx takes no object name with a second suffix (start.src.obj): start.obj
set(CMAKE_ASM_OUTPUT_EXTENSION_REPLACE 1)
set(CMAKE_INCLUDE_FLAG_ASM "-include=")
set(CMAKE_ASM_DEFINE_FLAG "-define=")

# .INCLUDE names in a source are taken from the source's own folder
# (-chgincpath), as a C unit's quoted includes are, not from the build folder
set(CMAKE_ASM_COMPILE_OBJECT "${KX_LAUNCH_RULE} -makerule=<DEP_FILE> <CMAKE_ASM_COMPILER> <SOURCE> -nologo -chgincpath <DEFINES> <INCLUDES> <FLAGS> -object=<OBJECT>")
set(CMAKE_ASM_LINK_EXECUTABLE "${KX_LINK_RULE}")
set(CMAKE_ASM_CREATE_STATIC_LIBRARY ${KX_LIBRARY_RULE})

set(CMAKE_ASM_DEPFILE_FORMAT gcc)
set(CMAKE_ASM_DEPENDS_USE_COMPILER TRUE)

set(CMAKE_ASM_FLAGS_INIT "-cpu=${KX_CPU} -endian=${KX_ENDIAN}")
# asmkx's debugging information names the source by its full path, which no
# prefix map changes: the assembler's -debug is asked for by KX_ASM_DEBUG
# (objects then differ between checkouts in different folders)
if(KX_ASM_DEBUG)
  set(CMAKE_ASM_FLAGS_DEBUG_INIT "-debug")
  set(CMAKE_ASM_FLAGS_RELWITHDEBINFO_INIT "-debug")
else()
  set(CMAKE_ASM_FLAGS_DEBUG_INIT "")
  set(CMAKE_ASM_FLAGS_RELWITHDEBINFO_INIT "")
endif()
set(CMAKE_ASM_FLAGS_RELEASE_INIT "")
set(CMAKE_ASM_FLAGS_MINSIZEREL_INIT "")
