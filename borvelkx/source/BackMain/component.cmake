# The back end links the shared compiler library; until that library has
# sources of its own, an empty stand-in keeps the link line valid.
if(NOT TARGET kxcmn)
  add_library(kxcmn INTERFACE)
endif()
