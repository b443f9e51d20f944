# SPDX-License-Identifier: LGPL-2.1-or-later
# scrivane_module(NAME OUTPUT_NAME SOURCES ...): a loadable module that keeps its Windows file name
# (scrivane.ax, wmvcore.dll) on both targets, so registry data and LoadLibraryA names read the same.
function(scrivane_module target file_name)
  add_library(${target} SHARED ${ARGN})
  get_filename_component(stem ${file_name} NAME_WE)
  get_filename_component(ext ${file_name} EXT)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${stem} SUFFIX ${ext})
  target_link_libraries(${target} PRIVATE scrivane_platform)
  scrivane_current_folder(folder)
  scrivane_include_folders(${target} PRIVATE ${folder})
endfunction()
