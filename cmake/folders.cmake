# netsift_headers(target path...): puts on the include path of target, and of whatever links
# target, a folder of the build holding the given files and folders of the tree at their own
# paths and nothing else. The libraries link one another PRIVATE, so a folder compiles
# with the headers of the libraries it links and of no others: an include from a folder
# its row of the README does not name fails to compile.
function(netsift_headers target)
  set(root ${CMAKE_BINARY_DIR}/headers/${target})
  file(REMOVE_RECURSE ${root})
  foreach(path ${ARGN})
    cmake_path(GET path PARENT_PATH parent)
    file(MAKE_DIRECTORY ${root}/${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
