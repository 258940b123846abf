# `make package`: Debian packages made by CPack.
#   veskar      the command line and veskar-mkimage; no Qt
#   veskar-gui  the window, its desktop entry, icon and MIME type; needs Qt
#               and veskar, whose manual page describes the output it writes
# Dependencies on shared libraries come from dpkg-shlibdeps.
set(VESKAR_MAINTAINER "Veskar developers <veskar@example.org>"
    CACHE STRING "Maintainer field of the Debian packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veskar)
set(CPACK_PACKAGE_VENDOR "the Veskar developers")
set(CPACK_PACKAGE_CONTACT "${VESKAR_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(VESKAR_GUI)
  list(APPEND CPACK_COMPONENTS_ALL gui)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VESKAR_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME veskar)
set(CPACK_DEBIAN_CLI_DESCRIPTION
    "gets the files back from a dump of a phone's flash memory
Veskar reads an image of a mobile phone's flash memory (a chunked partition
/c/ followed by an erase-block partition /a/ with unit tables, map tables,
maps, data blocks and old copies) or a hex-record dump, rebuilds every file
the phone kept, byte for byte, and writes them as an ordinary folder tree.
Damaged and hostile images are expected; the image is only read.
This package holds the command line, veskar, and veskar-mkimage, which
builds test images from folder trees.")

set(CPACK_DEBIAN_GUI_PACKAGE_NAME veskar-gui)
set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS "veskar (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_GUI_DESCRIPTION
    "desktop window of Veskar, a phone flash image extractor
Veskar reads an image of a mobile phone's flash memory or a hex-record dump,
rebuilds every file the phone kept, byte for byte, and writes them as an
ordinary folder tree beside the image.
This package holds the window, veskar-gui, with its desktop entry, so that
a file manager offers to open *.smg images with Veskar.")

include(CPack)
