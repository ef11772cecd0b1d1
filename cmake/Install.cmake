# What `cmake --install` puts under the prefix, and the Debian package CPack
# makes of it (`cpack -G DEB` in the build folder).
#
#   bin/vellumark, bin/vellumark-cli
#   share/vellumark/            the data the window reads beside itself:
#                               Samples/ and the pointer images
#   share/applications/vellumark.desktop
#   share/icons/hicolor/{scalable,256x256}/apps/vellumark.{svg,png}
#   share/man/man1/vellumark-cli.1.gz, share/man/man1/vellumark.1.gz
#   share/bash-completion/completions/vellumark-cli
#   share/zsh/vendor-completions/_vellumark-cli
#   share/fish/vendor_completions.d/vellumark-cli.fish
#   share/doc/vellumark/{copyright,changelog.gz}
include(GNUInstallDirs)

set(VLMK_DATA_DIR ${CMAKE_INSTALL_DATADIR}/vellumark)

install(TARGETS vellumark-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET vellumark)
    install(TARGETS vellumark RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/Samples DESTINATION ${VLMK_DATA_DIR})
# The pointer images are optional: each one shipped goes beside the samples.
foreach(pointer HAND-M.CUR drag.ico)
    if(EXISTS ${PROJECT_SOURCE_DIR}/data/${pointer})
        install(FILES ${PROJECT_SOURCE_DIR}/data/${pointer} DESTINATION ${VLMK_DATA_DIR})
    endif()
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/data/vellumark.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/vellumark.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/vellumark.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)

# The command-line tool's manual page and the completion scripts are written
# from the option table (src/cli/option_table.h) by vellumark-cli-docs. The
# pages carry the project's version and are compressed the way Debian ships manual pages (-n:
# no name or time stamp, so builds match).
find_program(VLMK_GZIP gzip REQUIRED)
set(VLMK_CLI_MAN ${PROJECT_BINARY_DIR}/man/vellumark-cli.1)
add_custom_command(
    OUTPUT ${VLMK_CLI_MAN} ${VLMK_CLI_MAN}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND vellumark-cli-docs man ${PROJECT_SOURCE_DIR}/data/man/vellumark-cli.1 ${VLMK_CLI_MAN}
    COMMAND ${VLMK_GZIP} -9nkf ${VLMK_CLI_MAN}
    DEPENDS vellumark-cli-docs ${PROJECT_SOURCE_DIR}/data/man/vellumark-cli.1
    VERBATIM)
set(VLMK_COMPLETIONS ${PROJECT_BINARY_DIR}/completions)
set(VLMK_COMPLETION_FILES
    ${VLMK_COMPLETIONS}/bash/vellumark-cli
    ${VLMK_COMPLETIONS}/zsh/_vellumark-cli
    ${VLMK_COMPLETIONS}/fish/vellumark-cli.fish)
add_custom_command(
    OUTPUT ${VLMK_COMPLETION_FILES}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VLMK_COMPLETIONS}/bash ${VLMK_COMPLETIONS}/zsh
            ${VLMK_COMPLETIONS}/fish
    COMMAND vellumark-cli-docs bash ${VLMK_COMPLETIONS}/bash/vellumark-cli
    COMMAND vellumark-cli-docs zsh ${VLMK_COMPLETIONS}/zsh/_vellumark-cli
    COMMAND vellumark-cli-docs fish ${VLMK_COMPLETIONS}/fish/vellumark-cli.fish
    DEPENDS vellumark-cli-docs
    VERBATIM)
# The window's page is written by hand; only its version is filled in.
set(VLMK_WINDOW_MAN ${PROJECT_BINARY_DIR}/man/vellumark.1)
add_custom_command(
    OUTPUT ${VLMK_WINDOW_MAN} ${VLMK_WINDOW_MAN}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND vellumark-cli-docs man ${PROJECT_SOURCE_DIR}/data/man/vellumark.1 ${VLMK_WINDOW_MAN}
    COMMAND ${VLMK_GZIP} -9nkf ${VLMK_WINDOW_MAN}
    DEPENDS vellumark-cli-docs ${PROJECT_SOURCE_DIR}/data/man/vellumark.1
    VERBATIM)
add_custom_target(vellumark-docs ALL
                  DEPENDS ${VLMK_CLI_MAN}.gz ${VLMK_WINDOW_MAN}.gz ${VLMK_COMPLETION_FILES})
install(FILES ${VLMK_CLI_MAN}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET vellumark)
    install(FILES ${VLMK_WINDOW_MAN}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${VLMK_COMPLETIONS}/bash/vellumark-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${VLMK_COMPLETIONS}/zsh/_vellumark-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${VLMK_COMPLETIONS}/fish/vellumark-cli.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# The licence in Debian's machine-readable copyright format, and the
# changelog in Debian's format, written from CHANGELOG.md.
set(VLMK_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/vellumark)
set(VLMK_CONTACT "Vellumark <support@vellumark.example>")
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VLMK_CHANGELOG ${PROJECT_BINARY_DIR}/doc/changelog.gz)
add_custom_command(
    OUTPUT ${VLMK_CHANGELOG}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.py
            ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${VLMK_CHANGELOG} vellumark ${PROJECT_VERSION}
            ${VLMK_CONTACT}
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.py
    VERBATIM)
add_custom_target(vellumark-changelog ALL DEPENDS ${VLMK_CHANGELOG})
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright ${VLMK_CHANGELOG}
        DESTINATION ${VLMK_DOC_DIR})

# The Debian package. Its dependencies are those dpkg-shlibdeps finds for
# the executables, plus what the program loads by itself: libcurl at the
# first download (libcurl.so.4) and the ping command of the start-up check.
# The desktop opens folders and web pages through xdg-open.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellumark)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VLMK_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "extract the links of many HTML documents at once")
set(CPACK_PACKAGE_DESCRIPTION
    "Vellumark pulls the links out of many HTML documents, local files and web\n"
    "addresses alike: every quoted href (and, when asked, src) value, joined to\n"
    "the document's address, one row per link. The rows can be saved as text,\n"
    "as one comma-delimited line, or copied to the clipboard.\n"
    "\n"
    "It comes as a desktop window, vellumark, and as a command-line tool,\n"
    "vellumark-cli, built on the same engine.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ISA-L inflates WARC files (src/warc).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, iputils-ping, libisal2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
include(CPack)
