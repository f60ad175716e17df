# Read by CMake after its own language set-up (CMAKE_USER_MAKE_RULES_OVERRIDE
# of kx-toolchain.cmake): the settings that set-up would otherwise replace.
set(CMAKE_INCLUDE_FLAG_C "-include=")
set(CMAKE_INCLUDE_FLAG_ASM "-include=")
# linked modules are .abs, libraries NAME.lib
set(CMAKE_EXECUTABLE_SUFFIX .abs)
set(CMAKE_STATIC_LIBRARY_PREFIX "")
set(CMAKE_STATIC_LIBRARY_SUFFIX .lib)
