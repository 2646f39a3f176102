# SPDX-License-Identifier: MIT
# The page's libraries: zlib, libpng and libxmp compiled from Debian's source packages, which
# scripts/web fetches and unpacks into VOLTWING_WEB_LIBRARY_SOURCES, as PkgConfig::ZLIB,
# PkgConfig::PNG and PkgConfig::XMP, the names the native build finds them by.
set(VOLTWING_WEB_LIBRARY_SOURCES ${CMAKE_BINARY_DIR}/src CACHE PATH
    "Where Debian's zlib, libpng1.6 and libxmp sources are unpacked (scripts/web fetches them)")
set(_src ${VOLTWING_WEB_LIBRARY_SOURCES})

# The first unpacked folder of a source package (its name and version).
function(_web_source_dir out package)
  file(GLOB found LIST_DIRECTORIES true ${_src}/${package}-*)
  list(FILTER found EXCLUDE REGEX "\\.(tar\\..*|dsc)$")
  foreach(dir ${found})
    if(IS_DIRECTORY ${dir})
      set(${out} ${dir} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no ${package} sources in ${_src}: scripts/web fetches them")
endfunction()
_web_source_dir(_zlib zlib)
_web_source_dir(_png libpng1.6)
_web_source_dir(_xmp libxmp)

# Built at -O2 with their warnings off, and without the folder they were unpacked in.
function(_web_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;OPTIONS;INCLUDE;DEFINE")
  add_library(${name} STATIC ${arg_SOURCES})
  target_compile_options(${name} PRIVATE -w -ffile-prefix-map=${_src}/= ${arg_OPTIONS})
  target_include_directories(${name} SYSTEM PUBLIC ${arg_INCLUDE})
  target_compile_definitions(${name} PUBLIC ${arg_DEFINE})
endfunction()

set(_names adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate
    inftrees trees uncompr zutil)
list(TRANSFORM _names REPLACE "(.+)" "${_zlib}/\\1.c")
_web_library(web_z SOURCES ${_names} OPTIONS -DHAVE_UNISTD_H INCLUDE ${_zlib})

if(NOT EXISTS ${_png}/pnglibconf.h)
  file(COPY_FILE ${_png}/scripts/pnglibconf.h.prebuilt ${_png}/pnglibconf.h)
endif()
set(_names png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans
    pngwio pngwrite pngwtran pngwutil)
list(TRANSFORM _names REPLACE "(.+)" "${_png}/\\1.c")
# Pictures are decoded once, at start-up: small rather than fast.
_web_library(web_png SOURCES ${_names} INCLUDE ${_png} OPTIONS -Oz)
target_link_libraries(web_png PUBLIC web_z)

# libxmp, as the libretro core builds it into itself (cmake/xmp_sources.cmake). Built for
# emscripten, xmp.h marks its calls EMSCRIPTEN_KEEPALIVE, which exports every one from the
# program (and keeps those the game never calls); XMP_SYM_VISIBILITY gives them the plain
# visibility a shared library's build would, so the link keeps only what the game calls.
include(${CMAKE_SOURCE_DIR}/cmake/xmp_sources.cmake)
voltwing_xmp_sources(_names ${_xmp})
_web_library(web_xmp SOURCES ${_names} INCLUDE ${_xmp}/include OPTIONS -I${_xmp}/src
  DEFINE BUILDING_STATIC XMP_SYM_VISIBILITY)
target_compile_definitions(web_xmp PRIVATE ${VOLTWING_XMP_DEFINITIONS})

add_library(PkgConfig::ZLIB ALIAS web_z)
add_library(PkgConfig::PNG ALIAS web_png)
add_library(PkgConfig::XMP ALIAS web_xmp)
