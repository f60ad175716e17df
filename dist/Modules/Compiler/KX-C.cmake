# The compiler driver kxc as CMake's C compiler, read by CMake's C set-up
# for the identification KX that the toolchain file gives: the rules, the
# options of the build types and the model, and each unit's make rule
# (-dependfile), which Ninja and the Makefile generators read.
include(Compiler/KX)

set(CMAKE_C_SOURCE_FILE_EXTENSIONS c)
set(CMAKE_C_OUTPUT_EXTENSION .obj)
set(CMAKE_INCLUDE_FLAG_C "-include=")
set(CMAKE_C_DEFINE_FLAG "-define=")

set(CMAKE_C_COMPILE_OBJECT "${KX_LAUNCH_RULE} <CMAKE_C_COMPILER> -nologo <DEFINES> <INCLUDES> <FLAGS> -objectfile=<OBJECT> <SOURCE>")
set(CMAKE_C_LINK_EXECUTABLE "${KX_LINK_RULE}")
set(CMAKE_C_CREATE_STATIC_LIBRARY ${KX_LIBRARY_RULE})

set(CMAKE_DEPFILE_FLAGS_C "-dependfile=<DEP_FILE>")
set(CMAKE_C_DEPFILE_FORMAT gcc)
set(CMAKE_C_DEPENDS_USE_COMPILER TRUE)

# The model and byte order; the build types in the compiler's own forms.
set(CMAKE_C_FLAGS_INIT "-cpu=${KX_CPU} -endian=${KX_ENDIAN}")
if(KX_PREFIX_MAP)
  # the build folder first: it often lies inside the source folder
  string(APPEND CMAKE_C_FLAGS_INIT " \"-prefix_map=${CMAKE_BINARY_DIR}=build\" \"-prefix_map=${CMAKE_SOURCE_DIR}=.\"")
endif()
set(CMAKE_C_FLAGS_DEBUG_INIT "-debug -optimize=0")
set(CMAKE_C_FLAGS_RELEASE_INIT "-optimize=1")
set(CMAKE_C_FLAGS_MINSIZEREL_INIT "-size")
set(CMAKE_C_FLAGS_RELWITHDEBINFO_INIT "-debug -optimize=1")
