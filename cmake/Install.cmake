# Installing and packaging. The installed client keeps the folder the build gives it: it
# finds its language files, its dump library and its disk tool beside itself, and its
# libraries through $ORIGIN. Only the commands on the path live elsewhere, as links.
set(programs tessaly fpdrive tessaly-diskpart)
set(libraries ovFPDll tessaly_dbghelp tessaly_atk)

# Everything running needs and nothing else; ./run.sh builds this.
add_custom_target(tessaly_runtime DEPENDS ${programs} ${libraries} tessaly_lang)

install(TARGETS ${programs} RUNTIME DESTINATION ${TESSALY_INSTALL_PROGRAM_DIR})
install(TARGETS ${libraries} LIBRARY DESTINATION ${TESSALY_INSTALL_PROGRAM_DIR})
file(GLOB lang_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/lang/*.ini)
install(FILES ${lang_files} DESTINATION ${TESSALY_INSTALL_PROGRAM_DIR})

# Relative links, so that the tree works wherever it is unpacked.
set(links ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${links})
cmake_path(ABSOLUTE_PATH TESSALY_INSTALL_PROGRAM_DIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX} OUTPUT_VARIABLE program_dir)
foreach(program tessaly fpdrive)
  file(RELATIVE_PATH target ${CMAKE_INSTALL_FULL_BINDIR} ${program_dir}/${program})
  file(CREATE_LINK ${target} ${links}/${program} SYMBOLIC)
  install(FILES ${links}/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# cpack -G DEB in the build folder: dpkg-shlibdeps finds the libraries' packages; the
# fonts the layouts ask for and the graphics runtime the client probes for are loaded
# at run time, so no linker sees them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessaly)
set(CPACK_PACKAGE_VENDOR "The Tessaly developers")
set(CPACK_PACKAGE_CONTACT "The Tessaly developers <tessaly@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Client for a fingerprint-secured USB drive")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Registers the owner of the drive as its administrator, unlocks its private partition
by fingerprint or password, manages up to six fingerprints and splits the capacity
between the public and the private partition. This build runs against a simulated
drive, which the fpdrive command sets up and controls.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, libgl1")
set(CPACK_STRIP_FILES ON)
include(CPack)
