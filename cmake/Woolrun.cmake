# woolrun_static_library(name src...): a static library that may still be empty while its
# layer is being built up (CMake refuses a library without sources).
function(woolrun_static_library name)
  set(sources ${ARGN})
  if(NOT sources)
    set(anchor ${CMAKE_CURRENT_BINARY_DIR}/${name}_anchor.cpp)
    file(WRITE ${anchor} "// ${name} has no sources yet.\n")
    set(sources ${anchor})
  endif()
  add_library(${name} STATIC ${sources})
endfunction()
