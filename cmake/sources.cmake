# Adds the listed sources of a target that are already in the tree. The
# project is being laid out piece by piece; a listed file that is not written
# yet is reported and skipped.
function(morunata_sources target)
  foreach(file IN LISTS ARGN)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
      target_sources(${target} PRIVATE "${file}")
    else()
      message(STATUS "${target}: ${file} not written yet")
    endif()
  endforeach()
endfunction()
