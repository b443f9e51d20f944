# What `cmake --install` puts where, and the Debian package that CPack builds from it.
#
# Linux: the tools in bin/; everything they load at run time (the platform library, scrivane.ax and
# wmvcore.dll) in one private folder, lib/scrivane/, where the module search finds the modules beside the
# platform library (platform/linux/core/Modules.cpp). Every RPATH is relative to $ORIGIN, so an installed tree
# works wherever it is moved. Windows: the tool and the filter module side by side in bin/, where
# LoadLibraryA looks first; the Windows Media runtime is the system's own.
#
# The public headers (include/scrivane/) include the platform layer (platform/*.h, and on Linux the stand-in
# SDK headers they pull in from platform/linux/sdk/), so that is installed below them: an application compiles
# with -I<prefix>/include and -I<prefix>/include/scrivane, which the pkg-config file scrivane.pc gives.
include(GNUInstallDirs)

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

set(SCRIVANE_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/scrivane)
set(tools scrivane-encode scrivane-regsvr scrivane-reg)
set(modules scrivane_platform scrivane_ax wmvcore quartz)

get_filename_component(full_moduledir ${SCRIVANE_INSTALL_MODULEDIR} ABSOLUTE BASE_DIR ${CMAKE_INSTALL_PREFIX})
file(RELATIVE_PATH tools_to_modules ${CMAKE_INSTALL_FULL_BINDIR} ${full_moduledir})
set_target_properties(${tools} PROPERTIES INSTALL_RPATH "\$ORIGIN/${tools_to_modules}")
set_target_properties(${modules} PROPERTIES INSTALL_RPATH "\$ORIGIN")
install(TARGETS ${tools} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ${modules} LIBRARY DESTINATION ${SCRIVANE_INSTALL_MODULEDIR})

# Each tool's man page, and its bash completion where bash-completion loads it on first use of the command.
foreach(tool ${tools})
  install(FILES ${CMAKE_SOURCE_DIR}/tools/${tool}/${tool}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_SOURCE_DIR}/tools/${tool}/${tool}.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${tool})
endforeach()

# The pkg-config file finds the tree it sits in, so it stays right when the tree is moved.
set(SCRIVANE_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH pkgconfig_to_prefix ${CMAKE_INSTALL_PREFIX}/${SCRIVANE_PKGCONFIG_DIR} ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" pkgconfig_to_prefix "${pkgconfig_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/scrivane.pc.in ${CMAKE_BINARY_DIR}/scrivane.pc @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/scrivane-baseclasses.pc.in ${CMAKE_BINARY_DIR}/scrivane-baseclasses.pc
  @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/scrivane.pc ${CMAKE_BINARY_DIR}/scrivane-baseclasses.pc
  DESTINATION ${SCRIVANE_PKGCONFIG_DIR})

# The Debian package: /usr as its prefix, its dependencies read from the binaries by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME scrivane)
set(CPACK_PACKAGE_VENDOR Orvell)
set(CPACK_PACKAGE_CONTACT "Scrivane developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Windows Media Audio encoder filter (DirectShow) with its tools")
set(CPACK_PACKAGE_DESCRIPTION
  "scrivane-encode encodes PCM WAV files into Windows Media Audio files through the Orvell Scrivane\
 DirectShow filter (scrivane.ax), which runs on Linux over its own Win32, COM and DirectShow platform\
 library and Windows Media runtime. Also scrivane-regsvr and scrivane-reg, and the headers for\
 applications of the filter.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
