# Installation and the Debian package (cpack -G DEB in the build folder).
#
#   /usr/bin/                      velkora, velkora-cli, fetchly, nkbuild
#   /usr/lib/velkora/              libNK_LIB.so (the programs load it from <bin>/../lib/velkora)
#   /usr/share/velkora/            the VIN decoder's data files the build folder holds
#   /usr/share/velkora/reports/    the report templates the demo folder gets
#   the desktop entry, hicolor icons, AppStream metainfo, the man page of velkora-cli
#   and its bash completion.

set(VK_APP_ID com.quillfern.velkora)
set(VK_DIST ${PROJECT_SOURCE_DIR}/dist)
set(VK_PKG_OUT ${CMAKE_BINARY_DIR}/dist)
file(MAKE_DIRECTORY ${VK_PKG_OUT})

find_program(VK_RSVG_CONVERT rsvg-convert)
find_program(VK_HELP2MAN help2man)
if(NOT VK_RSVG_CONVERT OR NOT VK_HELP2MAN)
  message(FATAL_ERROR "The package's icons and man page need rsvg-convert (librsvg2-bin) and help2man: "
                      "run scripts/deps.sh's vk_install_deps (./test.sh or ./run.sh do)")
endif()

# The icon at the usual sizes of the hicolor theme, rendered from the drawing.
set(VK_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(VK_ICON_PNGS)
foreach(size IN LISTS VK_ICON_SIZES)
  set(png ${VK_PKG_OUT}/icons/${size}x${size}/velkora.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VK_PKG_OUT}/icons/${size}x${size}
    COMMAND ${VK_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${VK_DIST}/velkora.svg
    DEPENDS ${VK_DIST}/velkora.svg
    VERBATIM)
  list(APPEND VK_ICON_PNGS ${png})
  install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()

# The man page of velkora-cli, from its --help and --version.
set(VK_MAN ${VK_PKG_OUT}/velkora-cli.1)
add_custom_command(OUTPUT ${VK_MAN}.gz
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          ${VK_HELP2MAN} --no-info --section=1
          "--name=the command-line front end of Velkora" --output=${VK_MAN} $<TARGET_FILE:velkora-cli>
  COMMAND gzip -9nf ${VK_MAN}
  DEPENDS velkora-cli
  VERBATIM)
add_custom_target(vk_package_files ALL DEPENDS ${VK_ICON_PNGS} ${VK_MAN}.gz)

configure_file(${VK_DIST}/${VK_APP_ID}.metainfo.xml.in ${VK_PKG_OUT}/${VK_APP_ID}.metainfo.xml @ONLY)

install(TARGETS velkora velkora-cli fetchly nkbuild RUNTIME DESTINATION bin)
install(TARGETS NK_LIB LIBRARY DESTINATION lib/velkora)
install(FILES ${VK_DIST}/${VK_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${VK_PKG_OUT}/${VK_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${VK_DIST}/velkora.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${VK_MAN}.gz DESTINATION share/man/man1)
install(FILES ${VK_DIST}/velkora-cli.bash-completion DESTINATION share/bash-completion/completions
        RENAME velkora-cli)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/reports/ DESTINATION share/velkora/reports)
# The decoder data the build folder holds when the package is made: the small sample
# of the test build, or the vPIC data that scripts/vin-data.sh compiled into it.
install(CODE "
  file(GLOB vk_vin_files \"${CMAKE_BINARY_DIR}/bin/NK*.BIN\")
  if(NOT EXISTS \"${CMAKE_BINARY_DIR}/bin/NKSYSTEM.BIN\")
    message(FATAL_ERROR \"${CMAKE_BINARY_DIR}/bin holds no VIN data (NKSYSTEM.BIN): build it first\")
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/velkora\" TYPE FILE FILES \${vk_vin_files})
")

set(CPACK_PACKAGE_NAME velkora)
set(CPACK_PACKAGE_VENDOR Quillfern)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sell vehicle service contracts at a used-car dealership")
set(CPACK_PACKAGE_DESCRIPTION
    "Velkora quotes, sells, prints and transmits vehicle service contracts: VIN decoding,\n"
    "vehicle class and warranty conditions, plan pricing, contract printing with certificate\n"
    "numbers, and the transmission of sales and cancellations to the administrator's server.\n"
    "Includes the command-line front end velkora-cli, the updater fetchly and the VIN data\n"
    "compiler nkbuild.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME velkora)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velkora developers <dev@quillfern.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.quillfern.com/)
# The Debian packages of the libraries the programs link, found by dpkg-shlibdeps;
# the SQLite driver of Qt is a plug-in no program links, so it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_PRIVATE_DIRECTORIES ${CPACK_PACKAGING_INSTALL_PREFIX}/lib/velkora)
include(CPack)
