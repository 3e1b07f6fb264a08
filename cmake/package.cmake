# make package: a Debian package of the install tree, built by CPack's DEB generator.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bankhaul)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Bankhaul developers")
set(CPACK_PACKAGE_CONTACT "${BANKHAUL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "dig sound banks out of cartridge ROM images")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# The summary above is the synopsis line; this is the extended description under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Bankhaul finds the sound banks that a cartridge ROM image holds, in any of
its four byte orders, and gets their bytes out unchanged: it lists every
bank with its offset and the lengths of its control and table data, rips a
bank into a big-endian control file (.ctl) and table file (.tbl), lists a
control file's record tree, and exports every sound as a WAV, AIFC or raw
file, or decoded into a playable 16-bit PCM WAV file with its loop.

The package holds the window (bankhaul) and bankhaul-cli for scripts and
batch work, with its manual page and bash completion.")
# dpkg-shlibdeps names the libraries; the window also needs Qt's X11 platform plugin, which the
# Qt libraries only recommend.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window asks for the Liberation faces by name, whose metrics fit its fixed layout (it
# falls back to any sans face without them).
if(BANKHAUL_GUI)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
