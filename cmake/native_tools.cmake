# SPDX-License-Identifier: MIT
# A cross build runs none of the programs it builds: the asset makers, the ROM font's generator
# and the man page's writer are built for this machine in a native tree of the same sources
# (<build>/native, tests and benchmarks off), and the cross tree takes what they make: assets/,
# audsrv.irx, the ROM font's source and the man page. Defines the targets the native build's
# tools/ and packaging/ define: voltwing_data, rom_font_source and voltwing_manpage. For the
# page, the native tree also builds the program the browser test holds the page to, and the
# tool that writes the page's tables.
include(ExternalProject)

set(VOLTWING_NATIVE_DIR ${CMAKE_BINARY_DIR}/native)
set(_made assets/ship/ship.png audsrv.irx generated/rom_font.cpp voltwing.6)
list(TRANSFORM _made PREPEND ${VOLTWING_NATIVE_DIR}/)
if(CMAKE_GENERATOR MATCHES "Make")
  set(_native_build $(MAKE))   # shares make's job slots
  # A tree configured before one of the targets below was added learns of it first (make
  # reads its makefiles before building the first target; ninja remakes its own).
  set(_native_check ${_native_build} cmake_check_build_system COMMAND)
else()
  set(_native_build ${CMAKE_COMMAND} --build <BINARY_DIR> --)
  set(_native_check "")
endif()
# The page's build type is its own (cmake/emscripten.cmake): its native tree is built as the
# native build is by default.
set(_native_type ${CMAKE_BUILD_TYPE})
if(EMSCRIPTEN)
  set(_native_type RelWithDebInfo)
endif()
set(_native_options -DCMAKE_BUILD_TYPE=${_native_type} -DVOLTWING_WERROR=${VOLTWING_WERROR}
                    -DVOLTWING_TESTS=OFF -DVOLTWING_BENCH=OFF)
if(DEFINED VOLTWING_FONT_FILE)
  list(APPEND _native_options -DVOLTWING_FONT_FILE=${VOLTWING_FONT_FILE})
endif()
set(_native_targets voltwing_data rom_font_source voltwing_manpage)
if(EMSCRIPTEN)
  list(APPEND _native_targets voltwing voltwing_page_tables)
  list(APPEND _made ${VOLTWING_NATIVE_DIR}/host/voltwing_page_tables)
  set(VOLTWING_PAGE_TABLES_TOOL ${VOLTWING_NATIVE_DIR}/host/voltwing_page_tables CACHE INTERNAL
      "The tool that writes the page's tables")
endif()
# The cross settings stay out of the native tree: its compilers and pkg-config are this
# machine's own, whatever the environment says for the cross build.
ExternalProject_Add(native_tools
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${VOLTWING_NATIVE_DIR}
  PREFIX ${CMAKE_BINARY_DIR}/native-steps
  CONFIGURE_COMMAND ${CMAKE_COMMAND} -E env --unset=CC --unset=CXX --unset=CMAKE_TOOLCHAIN_FILE
                    --unset=PKG_CONFIG_LIBDIR --unset=PKG_CONFIG_PATH --unset=PKG_CONFIG_SYSROOT_DIR
                    ${CMAKE_COMMAND} "-G${CMAKE_GENERATOR}" -S <SOURCE_DIR> -B <BINARY_DIR> ${_native_options}
  BUILD_COMMAND ${_native_check} ${_native_build} ${_native_targets}
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${_made}
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON)

set(VOLTWING_ROM_FONT_SOURCE ${VOLTWING_NATIVE_DIR}/generated/rom_font.cpp CACHE INTERNAL
    "The generated ROM font source")
add_custom_target(rom_font_source)
add_dependencies(rom_font_source native_tools)

add_custom_target(voltwing_data ALL
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${VOLTWING_NATIVE_DIR}/assets ${VOLTWING_DATA_DIR}/assets
  COMMAND ${CMAKE_COMMAND} -E copy ${VOLTWING_NATIVE_DIR}/audsrv.irx ${VOLTWING_DATA_DIR}/audsrv.irx
  COMMENT "Taking the game's data from the native build"
  VERBATIM)
add_dependencies(voltwing_data native_tools)

add_custom_target(voltwing_manpage ALL
  COMMAND ${CMAKE_COMMAND} -E copy ${VOLTWING_NATIVE_DIR}/voltwing.6 ${CMAKE_BINARY_DIR}/voltwing.6
  COMMENT "Taking the man page from the native build"
  VERBATIM)
add_dependencies(voltwing_manpage native_tools)
