# Debian packages, made by CPack from the install rules (scripts/package):
#   quillar         the app (component "app"): launcher, App library, desktop
#                   entry, icons and AppStream metadata
#   quillar-server  the local service (component "service"), optional: the app
#                   runs against any service and suggests this one
set(CPACK_PACKAGE_NAME quillar)
set(CPACK_PACKAGE_VENDOR "The Quillar developers")
set(CPACK_PACKAGE_CONTACT "The Quillar developers <quillar@users.noreply.github.com>"
    CACHE STRING "The packages' maintainer")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_HOMEPAGE_URL ${QUILLAR_HOMEPAGE})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL app)
if(TARGET quillar-server)
  list(APPEND CPACK_COMPONENTS_ALL service)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies with their versions come from dpkg-shlibdeps, run on
# every program and library in the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_APP_PACKAGE_NAME quillar)
set(CPACK_DEBIAN_APP_PACKAGE_SECTION video)
# Each description's first line is the package's summary.
set(CPACK_DEBIAN_APP_DESCRIPTION "Desktop client for a streaming service of movies, series and live TV
Quillar signs in to a subscription streaming service, browses its catalogue
(home rails, archives of movies, series and live channels, search, title and
person pages), keeps a personal list, and plays titles and live channels in a
built-in libmpv player. The sign-in token is kept in the system's credential
store.")
# What dpkg-shlibdeps cannot see: the QML modules the views import, the icon
# font they draw with, and libsecret, which QtKeychain loads at run time to
# reach the system's credential store, and libmpv, which the app loads when it
# first plays. Qt, QtKeychain and QCoro come from the libraries the programs link.
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS
    "qml6-module-qtqml, qml6-module-qtqml-models, qml6-module-qtqml-workerscript, \
qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, \
qml6-module-qtquick-layouts, \
fonts-material-design-icons-iconfont, libsecret-1-0, \
libmpv2")
set(CPACK_DEBIAN_APP_PACKAGE_RECOMMENDS "qt6-wayland, qt6-image-formats-plugins")
set(CPACK_DEBIAN_APP_PACKAGE_SUGGESTS "quillar-server")

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME quillar-server)
set(CPACK_DEBIAN_SERVICE_PACKAGE_SECTION video)
set(CPACK_DEBIAN_SERVICE_DESCRIPTION "Local streaming service for Quillar
A small implementation of the service Quillar talks to, for trying Quillar
out and for testing: users, a generated sample catalogue, images, video on
demand and live channels, served on loopback. The first start generates the
sample media with ffmpeg.")
# The service draws its pictures with ImageMagick and the DejaVu font, and the
# media generator runs ffmpeg.
set(CPACK_DEBIAN_SERVICE_PACKAGE_DEPENDS "ffmpeg, imagemagick, fonts-dejavu-core")

include(CPack)
