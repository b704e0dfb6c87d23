# The .deb, made by CPack from the "kestrelbay" install component of this build tree.
set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Kestrelbay;kestrelbay;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGE_NAME kestrelbay)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${KB_PRODUCT_NAME}")
set(CPACK_PACKAGE_CONTACT "${KB_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screenshot tool with annotation and cloud upload")
# Debian shows the description as written: lines under 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Kestrelbay lives in the tray. Print Screen, a global shortcut or a click\n"
  "on the tray icon takes a picture of a display; a full-screen overlay lets\n"
  "you select an area, annotate it and copy it, save it as a PNG file, or\n"
  "upload it to the Kestrelbay cloud service, whose share link lands on the\n"
  "clipboard.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KB_PRODUCT_SITE_ROOT}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries come from dpkg-shlibdeps; these are what the program needs beyond them:
# the clipboard and link tools it runs and Qt's image plugins for the WebP previews.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xclip, xdg-utils, qt6-image-formats-plugins")
# The keyring that holds the API token and the session bus it is reached over come with
# most desktops; wl-copy is the clipboard on Wayland; the layout is drawn with Arial's
# metrics; Copy text reads with the English data unless other languages are installed.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gnome-keyring | kwalletmanager | keepassxc, default-dbus-session-bus | dbus-session-bus, wl-clipboard, fonts-liberation2, tesseract-ocr-eng")
include(CPack)
