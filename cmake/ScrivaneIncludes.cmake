# SPDX-License-Identifier: LGPL-2.1-or-later
# Include folders per target. Headers are spelled from the source root ("encoding/EncoderOutput.h"), but the
# source root itself is on no target's include path: each folder gets an include root of its own in the build
# tree, holding only a link to that folder, and a target sees the folders it names here and those of the
# targets it links. A header of a folder a target neither owns nor links fails to compile from it.
set(SCRIVANE_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include-roots)

# The include root of FOLDER (relative to the source root) with ENTRIES of it linked in, or the whole folder.
function(scrivane_include_root out folder)
  cmake_parse_arguments(ARG "" "" "ENTRIES" ${ARGN})
  string(REPLACE "/" "+" root_name ${folder})
  set(root ${SCRIVANE_INCLUDE_ROOTS}/${root_name})
  # Made afresh at every configure, so a header removed from the entries is gone from the root too.
  file(REMOVE_RECURSE ${root})
  if(ARG_ENTRIES)
    set(links ${ARG_ENTRIES})
    list(TRANSFORM links PREPEND ${folder}/)
  else()
    set(links ${folder})
  endif()
  foreach(link ${links})
    get_filename_component(parent ${root}/${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${link} ${root}/${link} SYMBOLIC)
  endforeach()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# scrivane_include_folders(TARGET PUBLIC|PRIVATE|INTERFACE FOLDER...): TARGET (and, unless PRIVATE, what links
# it) includes the headers of each FOLDER.
function(scrivane_include_folders target scope)
  foreach(folder ${ARGN})
    scrivane_include_root(root ${folder})
    target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
  endforeach()
endfunction()

# The folder of the current CMakeLists.txt, relative to the source root: where a target's own headers are.
function(scrivane_current_folder out)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(${out} ${folder} PARENT_SCOPE)
endfunction()
