# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: `cpack -G DEB` in the build directory. The maintainer
# (QUARNEX_PACKAGE_MAINTAINER) is set in data/CMakeLists.txt, for the changelog.

set(CPACK_PACKAGE_NAME quarnex)
set(CPACK_PACKAGE_VENDOR "the Quarnex developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT ${QUARNEX_PACKAGE_MAINTAINER})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Only what the installed program needs: no headers, no tests.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUARNEX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the summary in front as the first line.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "Quarnex lists the files changed since a chosen date and time, filtered by\n"
       "name patterns, the archive flag and the text they contain, and runs\n"
       "actions on them: copy, delete, change attributes, open in an editor, or\n"
       "any command line with file-name macros. It works in its window or\n"
       "unattended: from the command line, from command files, on a timer, with\n"
       "a log.")
# The libraries the program and its helpers link are found by dpkg-shlibdeps;
# what they start or load by name is listed here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xterm | x-terminal-emulator, xdg-utils")
include(CPack)
