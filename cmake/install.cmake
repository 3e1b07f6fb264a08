# cmake --install: the programs, their manual pages and bash completion, and for the window its
# menu entry, icon, AppStream metainfo and MIME types, in the places a Linux desktop looks for
# them.
include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(BANKHAUL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/bankhaul)
set(BANKHAUL_MAN_DIR ${CMAKE_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${BANKHAUL_MAN_DIR})

find_program(BANKHAUL_GZIP gzip REQUIRED)
find_program(BANKHAUL_HELP2MAN help2man)

install(TARGETS bankhaul-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/bankhaul-cli.bash RENAME bankhaul-cli
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
# Whoever publishes the package names themselves once (-DBANKHAUL_MAINTAINER=...): the copyright
# file's contact, the changelog's signature and the package's maintainer field all take it.
configure_file(packaging/copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${BANKHAUL_DOCDIR})

set(BANKHAUL_MAN_PAGES "")
# The CLI's manual page is written from its own --help and each command's, so it says what the
# program says.
if(BANKHAUL_HELP2MAN AND NOT CMAKE_CROSSCOMPILING)
  add_custom_command(OUTPUT ${BANKHAUL_MAN_DIR}/bankhaul-cli.1.gz
    COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:bankhaul-cli> -DHELP2MAN=${BANKHAUL_HELP2MAN}
      -DGZIP=${BANKHAUL_GZIP} -DINCLUDE=${CMAKE_SOURCE_DIR}/data/bankhaul-cli.h2m
      -DOUT=${BANKHAUL_MAN_DIR}/bankhaul-cli.1 -P ${CMAKE_SOURCE_DIR}/cmake/manpage.cmake
    DEPENDS bankhaul-cli ${CMAKE_SOURCE_DIR}/data/bankhaul-cli.h2m
      ${CMAKE_SOURCE_DIR}/cmake/manpage.cmake
    COMMENT "Writing bankhaul-cli.1 from bankhaul-cli --help" VERBATIM)
  list(APPEND BANKHAUL_MAN_PAGES ${BANKHAUL_MAN_DIR}/bankhaul-cli.1.gz)
else()
  message(WARNING "help2man not found: bankhaul-cli's manual page is left out "
    "(scripts/install-deps.sh installs it)")
endif()

# Debian wants changelogs compressed, with no time stamp in the gzip header (-n).
configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.Debian.gz
  COMMAND ${BANKHAUL_GZIP} -9nkf ${CMAKE_BINARY_DIR}/changelog.Debian
  DEPENDS ${CMAKE_BINARY_DIR}/changelog.Debian VERBATIM)
install(FILES ${CMAKE_BINARY_DIR}/changelog.Debian.gz DESTINATION ${BANKHAUL_DOCDIR})
set(BANKHAUL_DOC_FILES ${CMAKE_BINARY_DIR}/changelog.Debian.gz)

if(BANKHAUL_GUI)
  install(TARGETS bankhaul RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES data/bankhaul.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES data/io.github.bankhaul.Bankhaul.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  # The types of the files the window opens that the shared MIME database does not know. The
  # database's own trigger rebuilds it when the package is installed: no script of ours.
  install(FILES data/bankhaul-mime.xml RENAME bankhaul.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
  install(FILES data/icons/bankhaul.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(DIRECTORY data/icons/hicolor/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

  configure_file(data/bankhaul.1.in ${BANKHAUL_MAN_DIR}/bankhaul.1 @ONLY)
  add_custom_command(OUTPUT ${BANKHAUL_MAN_DIR}/bankhaul.1.gz
    COMMAND ${BANKHAUL_GZIP} -9nkf ${BANKHAUL_MAN_DIR}/bankhaul.1
    DEPENDS ${BANKHAUL_MAN_DIR}/bankhaul.1 VERBATIM)
  list(APPEND BANKHAUL_MAN_PAGES ${BANKHAUL_MAN_DIR}/bankhaul.1.gz)
endif()

# A stripped install (cmake --install --strip, and CPack for the package) drops the compiler's
# .comment and .note sections too, as Debian's own packaging tools do.
if(CMAKE_STRIP)
  install(CODE "set(BANKHAUL_STRIP \"${CMAKE_STRIP}\")")
  install(CODE [[
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(program bankhaul-cli bankhaul)
        set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/${program}")
        if(EXISTS "${path}")
          execute_process(COMMAND "${BANKHAUL_STRIP}" --remove-section=.comment
            --remove-section=.note "${path}" COMMAND_ERROR_IS_FATAL ANY)
        endif()
      endforeach()
    endif()
  ]])
endif()

add_custom_target(bankhaul_install_files ALL DEPENDS ${BANKHAUL_MAN_PAGES} ${BANKHAUL_DOC_FILES})
install(FILES ${BANKHAUL_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
