# Installing and packaging: the programs into <prefix>/bin, the demo working directory
# (with the models the build generates) into <prefix>/share/lumorra/demo, and a Debian
# package of both made by CPack (scripts/package, or the build's "package" target).
include(GNUInstallDirs)

install(TARGETS lumorra lumorra-config lumorra-receive lumorra-scene execution-manager quill-emulator
                make-demo-models
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(lumorra_demo_destination ${CMAKE_INSTALL_DATADIR}/lumorra/demo)
install(FILES ${PROJECT_SOURCE_DIR}/data/demo/Lumorraconfig.xml ${PROJECT_SOURCE_DIR}/data/demo/config.txt
        DESTINATION ${lumorra_demo_destination})
# Named one by one: the folder is the build's, and a write cut short leaves a hidden
# temporary file there.
install(FILES ${PROJECT_SOURCE_DIR}/data/demo/models/generated/terrain.osgb
              ${PROJECT_SOURCE_DIR}/data/demo/models/generated/vehicle.osgb
        DESTINATION ${lumorra_demo_destination}/models/generated)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumorra)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumorra)
set(CPACK_PACKAGE_VENDOR "Lumorra")
set(CPACK_PACKAGE_CONTACT "Lumorra developers <lumorra@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "operator-driven scene generator for test ranges")
set(CPACK_PACKAGE_DESCRIPTION
    "Joins a middleware execution, follows an emulated vehicle, renders the view from a camera mounted on it into a 512x256 window and streams every fifth frame as one JPEG per UDP datagram to port 2000. With the execution manager, an emulator, the stream receiver and a demo scene.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The shared libraries the programs link decide the dependencies (dpkg-shlibdeps): the
# scene-graph library (with its model plugins), ACE, libjpeg-turbo, Qt, Cyclone DDS,
# FFmpeg and the OpenGL and X libraries. Software rendering comes with the OpenGL
# library's own dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
