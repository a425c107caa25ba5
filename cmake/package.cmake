# The Debian package, made by CPack from the install rules: `cpack -G DEB` in a build folder
# (scripts/package does it in a Release build) writes djfetch_<version>_<arch>.deb.

set(CPACK_PACKAGE_NAME djfetch)
set(CPACK_PACKAGE_VENDOR "the djfetch developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DJ music browser and downloader")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "djfetch is a small desktop tool for one dance-music (DJ) web site.\n"
    "Pick one of ten categories and the site's tracks fill the list; a click\n"
    "previews a track in the embedded player; a right click downloads it with\n"
    "a multi-connection download engine into the user's download folder.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(DJFETCH_PACKAGE_MAINTAINER "the djfetch developers" CACHE STRING
    "Maintainer field of the Debian package, \"name <address>\"")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DJFETCH_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the program links, found by dpkg-shlibdeps. Qt's GStreamer media backend ships
# in libqt6multimedia6, so it comes in this way too, and so does TagLib (libtag1v5),
# which writes the tags of the files named after their tracks.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What is loaded at run time and no linker sees: the GStreamer plugins the player needs
# (demuxers, MP3/AAC/M4A decoders, audio sinks), Qt's xcb platform plugin, and the CJK Song
# face the window asks for.
set(DJFETCH_RUNTIME_PACKAGES
    gstreamer1.0-plugins-base
    gstreamer1.0-plugins-good
    gstreamer1.0-libav
    qt6-qpa-plugins
    fonts-arphic-uming)
list(JOIN DJFETCH_RUNTIME_PACKAGES ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

include(CPack)
