# SPDX-License-Identifier: LGPL-2.1-or-later
# What `cmake --install` puts where; debian/ packages the same tree.
#
# Linux: the tools in bin/; everything they load at run time (the platform library, scrivane.ax, wmvcore.dll
# and the modules loaded on demand for FFmpeg's encoder and for libavformat's tags) in one private folder,
# lib/scrivane/, where the module search finds the modules beside the platform library
# (platform/linux/core/Modules.cpp). Every RPATH is relative to $ORIGIN, so an installed tree works wherever
# it is moved. Windows: the tool and the filter module side by side in bin/, where LoadLibraryA looks first;
# the Windows Media runtime is the system's own.
#
# The public headers (include/scrivane/) include the platform layer (platform/*.h, and on Linux the stand-in
# SDK headers they pull in from platform/linux/sdk/), so that is installed below them: an application compiles
# with -I<prefix>/include and -I<prefix>/include/scrivane, which the pkg-config file scrivane.pc gives.
set(SCRIVANE_INSTALL_HEADERDIR ${CMAKE_INSTALL_INCLUDEDIR}/scrivane)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/scrivane/ DESTINATION ${SCRIVANE_INSTALL_HEADERDIR}
  FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/platform/ DESTINATION ${SCRIVANE_INSTALL_HEADERDIR}/platform
  FILES_MATCHING PATTERN "*.h" PATTERN linux EXCLUDE)

# The DirectShow base classes, for applications that write filters of their own (a source, a tee): the
# static library and its headers, which include them as "baseclasses/..." below the same folder.
set_target_properties(scrivane_baseclasses PROPERTIES OUTPUT_NAME scrivane-baseclasses)
install(TARGETS scrivane_baseclasses ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/baseclasses/ DESTINATION ${SCRIVANE_INSTALL_HEADERDIR}/baseclasses
  FILES_MATCHING PATTERN "*.h")

if(WIN32)
  install(TARGETS scrivane-encode scrivane_ax RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  return()
endif()

# The stand-in SDK that platform/*.h includes on Linux; the platform library's services keep their headers.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/platform/linux/sdk/ DESTINATION ${SCRIVANE_INSTALL_HEADERDIR}/platform/linux/sdk
  FILES_MATCHING PATTERN "*.h")

set(tools scrivane-encode scrivane-regsvr scrivane-reg)
set(modules scrivane_ax wmvcore wmalibavcodec quartz lavsource_ax)

file(RELATIVE_PATH tools_to_modules ${CMAKE_INSTALL_FULL_BINDIR} ${SCRIVANE_FULL_MODULEDIR})
set_target_properties(${tools} PROPERTIES INSTALL_RPATH "\$ORIGIN/${tools_to_modules}")
set_target_properties(scrivane_platform ${modules} PROPERTIES INSTALL_RPATH "\$ORIGIN")
install(TARGETS ${tools} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ${modules} LIBRARY DESTINATION ${SCRIVANE_INSTALL_MODULEDIR})
install(TARGETS scrivane_platform LIBRARY DESTINATION ${SCRIVANE_INSTALL_MODULEDIR})
# What the install takes from the build, built alone by scripts/encode.sh.
add_custom_target(scrivane_installed)
add_dependencies(scrivane_installed ${tools} ${modules} scrivane_platform)

# Each tool's man page, and its bash completion where bash-completion loads it on first use of the command.
# The man pages carry the release and the date of the build in their footer: the date is
# SOURCE_DATE_EPOCH's where it is set, as a package build sets it from its changelog. The sections that
# every page shares (FILES, and the platform's part of ENVIRONMENT) come from tools/man/.
string(TIMESTAMP SCRIVANE_MAN_DATE "%Y-%m-%d" UTC)
foreach(section files environment)
  set(snippet ${CMAKE_SOURCE_DIR}/tools/man/${section}.roff)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${snippet})
  file(READ ${snippet} text)
  string(TOUPPER ${section} name)
  string(CONFIGURE "${text}" SCRIVANE_MAN_${name} @ONLY)
  string(REGEX REPLACE "\n$" "" SCRIVANE_MAN_${name} "${SCRIVANE_MAN_${name}}")
endforeach()
foreach(tool ${tools})
  configure_file(${CMAKE_SOURCE_DIR}/tools/${tool}/${tool}.1 ${CMAKE_BINARY_DIR}/man/man1/${tool}.1 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/man/man1/${tool}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_SOURCE_DIR}/tools/${tool}/${tool}.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${tool})
endforeach()

# The machine store (HKEY_LOCAL_MACHINE): writable by its owner, readable by all. An install into the
# running system registers the filter there, so every user's application creates it by its class ID; an
# install staged into DESTDIR (a package build) leaves that to the package's installer.
install(DIRECTORY DESTINATION ${SCRIVANE_INSTALL_MACHINE_STORE_DIR}
  DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(CODE "
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    execute_process(COMMAND \"${CMAKE_COMMAND}\" -E env --unset=SCRIVANE_PREFIX --unset=SCRIVANE_PATH
        --unset=SCRIVANE_READONLY_ROOTS
        \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/scrivane-regsvr\" -s
        \"\${CMAKE_INSTALL_PREFIX}/${SCRIVANE_INSTALL_MODULEDIR}/scrivane.ax\"
      RESULT_VARIABLE registered)
    if(NOT registered EQUAL 0)
      message(FATAL_ERROR \"scrivane-regsvr could not register the filter in the machine store\")
    endif()
    message(STATUS \"Registered the filter in the machine store\")
  endif()")

# The pkg-config file finds the tree it sits in, so it stays right when the tree is moved.
set(SCRIVANE_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH pkgconfig_to_prefix ${CMAKE_INSTALL_PREFIX}/${SCRIVANE_PKGCONFIG_DIR} ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" pkgconfig_to_prefix "${pkgconfig_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/scrivane.pc.in ${CMAKE_BINARY_DIR}/scrivane.pc @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/scrivane-baseclasses.pc.in ${CMAKE_BINARY_DIR}/scrivane-baseclasses.pc
  @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/scrivane.pc ${CMAKE_BINARY_DIR}/scrivane-baseclasses.pc
  DESTINATION ${SCRIVANE_PKGCONFIG_DIR})
