# Installing and packaging: `cmake --build build --target package` makes a .deb on Linux and an
# .msi through WiX on Windows. Tests and benchmarks are never installed.
#
# Linux, under the prefix (/usr in the package):
#   bin/tarmelo                                       RPATH $ORIGIN/../lib/tarmelo
#   lib/tarmelo/libonnxruntime.so.*                   private, outside the system's library folder
#   share/applications/com.orva.tarmelo.desktop       menu entry, opens .tarmelo files and pictures
#   share/mime/packages/com.orva.tarmelo.xml          the .tarmelo file type
#   share/icons/hicolor/<size>/apps/com.orva.tarmelo.*
#   share/doc/tarmelo/                                licences of what ships inside
# Debian's triggers refresh the menu, MIME and icon caches, so the package has no scripts.

if(UNIX AND NOT APPLE)
  set(_linux "${CMAKE_SOURCE_DIR}/packaging/linux")
  install(FILES "${_linux}/com.orva.tarmelo.desktop" DESTINATION share/applications)
  install(FILES "${_linux}/com.orva.tarmelo.xml" DESTINATION share/mime/packages)
  install(FILES "${CMAKE_SOURCE_DIR}/assets/favicon.svg" DESTINATION share/icons/hicolor/scalable/apps
          RENAME com.orva.tarmelo.svg)
  foreach(size IN LISTS TARMELO_ICON_SIZES)
    install(FILES "${TARMELO_ICON_DIR}/icon-${size}.png" DESTINATION share/icons/hicolor/${size}x${size}/apps
            RENAME com.orva.tarmelo.png)
  endforeach()
endif()
install(FILES "${CMAKE_SOURCE_DIR}/assets/fonts/Oswald_OFL.txt" "${CMAKE_SOURCE_DIR}/assets/fonts/Inter_OFL.txt"
        DESTINATION share/doc/tarmelo/fonts OPTIONAL)

if(WIN32)
  # Qt's own DLLs and plugins through windeployqt; the other DLLs (OpenCV, QuaZip, zlib) from the
  # executable's imports, leaving out what Windows itself provides.
  qt_generate_deploy_app_script(TARGET tarmelo FILENAME_VARIABLE _deploy_script NO_UNSUPPORTED_PLATFORM_ERROR)
  install(SCRIPT "${_deploy_script}")
  install(RUNTIME_DEPENDENCY_SET tarmelo_dlls DESTINATION bin
          PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-" "^Qt6" "^onnxruntime"
          POST_EXCLUDE_REGEXES "[Ss]ystem32" "[Ss]ys[Ww][Oo][Ww]64"
          DIRECTORIES $ENV{PATH})
endif()

set(CPACK_PACKAGE_NAME tarmelo)
set(CPACK_PACKAGE_VENDOR orva)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Parking maps for convoy events from cargo-yard screenshots")
set(CPACK_PACKAGE_DESCRIPTION
    "Tarmelo turns Euro Truck Simulator 2 cargo-yard screenshots into parking maps: slots outlined, filled and numbered, a banner, picture layers and shapes, exported as PNG or ZIP.")
set(CPACK_PACKAGE_CONTACT "orva <tarmelo@orva.com>")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
# The build keeps its debug information; the package does not need it.
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR WIX)
  set(CPACK_PACKAGE_INSTALL_DIRECTORY Tarmelo)
  # Never change it: it is how an installed Tarmelo is found and replaced by a newer one.
  set(CPACK_WIX_UPGRADE_GUID "6B0C2C7E-4E2A-4C5B-9B61-2D7F3A9E8C41")
  set(CPACK_WIX_PRODUCT_ICON "${TARMELO_ICON_ICO}")
  set(CPACK_WIX_PROGRAM_MENU_FOLDER Tarmelo)
  set(CPACK_PACKAGE_EXECUTABLES tarmelo Tarmelo)
  # .tarmelo files open with tarmelo.exe "<file>"
  set(CPACK_WIX_PATCH_FILE "${CMAKE_SOURCE_DIR}/packaging/windows/file_association.xml")
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  # The libraries it links, as dpkg-shlibdeps finds them, plus what it loads at run time: the
  # WebP plugin and a font with Chinese glyphs.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/lib/tarmelo)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-image-formats-plugins, fonts-noto-cjk")
  # Qt's own dialogs in Chinese.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
endif()
include(CPack)
