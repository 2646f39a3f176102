# SPDX-License-Identifier: MIT
# CMake toolchain for the browser page: Debian's emscripten (emcc, em++, emar), WebAssembly with
# SIMD. scripts/web configures build-web/ with it; `scripts/setup web` installs what it names.
# The page is built at -O2 with its asserts (WEB_OPT, or -DVOLTWING_WEB_OPT=-Os, changes the
# level of the game's code; Debian's libraries stay at -O2).
set(EMSCRIPTEN_ROOT_PATH /usr/share/emscripten CACHE PATH "Where emscripten is installed")
include(${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake)

set(VOLTWING_WEB_OPT -O2 CACHE STRING "The optimisation level of the page's own code")
set_property(CACHE VOLTWING_WEB_OPT PROPERTY STRINGS -O1 -O2 -O3 -Os -Oz)
set(CMAKE_BUILD_TYPE Release CACHE STRING "" FORCE)
set(CMAKE_C_FLAGS_RELEASE -O2 CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_RELEASE ${VOLTWING_WEB_OPT} CACHE STRING "" FORCE)

# Optimised links run emscripten's JavaScript tools on the machine's Node, which needs Debian's
# node modules on its path.
set(CMAKE_C_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
