# What the compiler and the assembler of the KX toolchain share as CMake
# sees them (read by Compiler/KX-C.cmake and Compiler/KX-ASM.cmake): the
# names of linked modules (NAME.abs) and of libraries (NAME.lib), the
# linker's library option, and the start of every compile and assemble step
# through kx-launch with the tool folder and the work folder of the build.
# Words are quoted for the shell that Ninja and make start, so that folders
# whose names hold blanks stay one word.
include_guard(GLOBAL)

set(CMAKE_EXECUTABLE_SUFFIX .abs)
set(CMAKE_STATIC_LIBRARY_PREFIX "")
set(CMAKE_STATIC_LIBRARY_SUFFIX .lib)
set(CMAKE_LINK_LIBRARY_FILE_FLAG "-library=")
set(CMAKE_LINK_LIBRARY_FLAG "-library=")
set(KX_LAUNCH_RULE "\"${KX_LAUNCH}\" \"${KX_TOOL_DIR}\" \"${KX_WORK_DIR}\"")
# the librarian adds to a library that exists: each build starts a new one
set(KX_LIBRARY_RULE "<CMAKE_COMMAND> -E rm -f <TARGET>" "<CMAKE_AR> -nologo -form=library <OBJECTS> -output=<TARGET>")
set(KX_LINK_RULE "<CMAKE_LINKER> -nologo <LINK_FLAGS> <OBJECTS> <LINK_LIBRARIES> -output=<TARGET>")
