# SPDX-License-Identifier: LGPL-2.1-or-later
# Where an installed Linux tree keeps what: the private folder of the platform library and the modules, and
# the machine-wide registry store (HKEY_LOCAL_MACHINE), which the platform library finds by a path relative
# to its own folder, so a tree moved as a whole keeps its store. Under /usr the store is /var/lib/scrivane,
# as the file system hierarchy asks; under any other prefix it is <prefix>/var/lib/scrivane.
include(GNUInstallDirs)

set(SCRIVANE_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/scrivane)
get_filename_component(SCRIVANE_FULL_MODULEDIR ${SCRIVANE_INSTALL_MODULEDIR} ABSOLUTE BASE_DIR ${CMAKE_INSTALL_PREFIX})

set(SCRIVANE_FULL_MACHINE_STORE_DIR ${CMAKE_INSTALL_FULL_LOCALSTATEDIR}/lib/scrivane)
file(RELATIVE_PATH SCRIVANE_MACHINE_STORE_FROM_MODULES ${SCRIVANE_FULL_MODULEDIR} ${SCRIVANE_FULL_MACHINE_STORE_DIR})
# The install destination: relative to the prefix where the store lies below it, so that
# `cmake --install --prefix DIR` puts it into DIR.
file(RELATIVE_PATH store_below_prefix ${CMAKE_INSTALL_PREFIX} ${SCRIVANE_FULL_MACHINE_STORE_DIR})
if(store_below_prefix MATCHES "^\\.\\./")
  set(SCRIVANE_INSTALL_MACHINE_STORE_DIR ${SCRIVANE_FULL_MACHINE_STORE_DIR})
else()
  set(SCRIVANE_INSTALL_MACHINE_STORE_DIR ${store_below_prefix})
endif()
