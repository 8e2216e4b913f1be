# nlohmann json and GoogleTest from Debian's packages, usable by the native and the
# cross builds alike.

# The JSON library is header-only. Cross builds must not see the whole of /usr/include
# (glibc's headers would shadow mingw's), so expose just its folder.
set(PORTICO_JSON_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
if(NOT EXISTS /usr/include/nlohmann/json.hpp)
  message(FATAL_ERROR "nlohmann json not found: run scripts/bootstrap.sh")
endif()
file(MAKE_DIRECTORY ${PORTICO_JSON_INCLUDE})
if(NOT EXISTS ${PORTICO_JSON_INCLUDE}/nlohmann)
  file(CREATE_LINK /usr/include/nlohmann ${PORTICO_JSON_INCLUDE}/nlohmann SYMBOLIC)
endif()
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${PORTICO_JSON_INCLUDE})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

# GoogleTest is built from source in every tree, so that the mingw builds get their own.
set(PORTICO_GTEST_SOURCE /usr/src/googletest)
if(NOT EXISTS ${PORTICO_GTEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found: run scripts/bootstrap.sh")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
if(WIN32)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
endif()
add_subdirectory(${PORTICO_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)
