# The Wine environment of a Windows build tree: a private prefix, one Xvfb display and a
# persistent wineserver, all below ${CMAKE_BINARY_DIR}/wine. Windows test programs run
# through ${PORTICO_WINE_RUN}, which is also the cross-compiling emulator, so that
# gtest_discover_tests lists and runs them under Wine.
set(PORTICO_WINE_DIR ${CMAKE_BINARY_DIR}/wine)
set(PORTICO_WINECTL ${CMAKE_SOURCE_DIR}/tests/wine/winectl.sh)
set(PORTICO_WINE_RUN ${PORTICO_WINE_DIR}/run)
# Scripts dropped into this folder run once, in name order, right after the prefix is
# created (with WINEPREFIX set): they register what the tests need in the prefix.
set(PORTICO_WINE_HOOKS ${PORTICO_WINE_DIR}/hooks)
file(MAKE_DIRECTORY ${PORTICO_WINE_HOOKS})
configure_file(${CMAKE_SOURCE_DIR}/tests/wine/prefix-settings.sh ${PORTICO_WINE_HOOKS}/05-settings.sh COPYONLY)
file(CONFIGURE OUTPUT ${PORTICO_WINE_RUN} CONTENT
  "#!/bin/sh\nexec '${PORTICO_WINECTL}' '${PORTICO_WINE_DIR}' run \"$@\"\n")
file(CHMOD ${PORTICO_WINE_RUN} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PORTICO_WINE_RUN})

add_test(NAME wine.setup COMMAND ${PORTICO_WINECTL} ${PORTICO_WINE_DIR} setup)
set_tests_properties(wine.setup PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
add_test(NAME wine.cleanup COMMAND ${PORTICO_WINECTL} ${PORTICO_WINE_DIR} cleanup)
set_tests_properties(wine.cleanup PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)
