# SPDX-License-Identifier: MIT
# libxmp compiled from Debian's source package into the libretro core, so that its players and
# modules are allocated in the machine's memory and copied with a snapshot (a shared libxmp
# allocates from the C library's heap, which no snapshot holds). VOLTWING_XMP_SOURCE names the
# unpacked source (scripts/library-sources fetches it); without it the core links the system's
# libxmp and its states are replayed.
set(VOLTWING_XMP_SOURCE "" CACHE PATH "Debian's unpacked libxmp source, built into the libretro core")
if(NOT VOLTWING_XMP_SOURCE)
  return()
endif()
if(NOT EXISTS ${VOLTWING_XMP_SOURCE}/src/Makefile OR NOT EXISTS ${VOLTWING_XMP_SOURCE}/include/xmp.h)
  message(FATAL_ERROR "VOLTWING_XMP_SOURCE=${VOLTWING_XMP_SOURCE} is not an unpacked libxmp source")
endif()
include(${CMAKE_SOURCE_DIR}/cmake/xmp_sources.cmake)
voltwing_xmp_sources(xmp_files ${VOLTWING_XMP_SOURCE})
add_library(xmp_machine STATIC ${xmp_files})
set_target_properties(xmp_machine PROPERTIES POSITION_INDEPENDENT_CODE ON C_VISIBILITY_PRESET hidden)
target_include_directories(xmp_machine PUBLIC ${VOLTWING_XMP_SOURCE}/include PRIVATE ${VOLTWING_XMP_SOURCE}/src)
target_compile_definitions(xmp_machine PRIVATE ${VOLTWING_XMP_DEFINITIONS})
# Debian's library as Debian builds it: the sanitizer builds check the project's own code, not
# libxmp's (whose mixer shifts negative samples left, as every compiler here defines it).
target_compile_options(xmp_machine PRIVATE -O2 -w -fno-sanitize=all)
# Its softmixer, where a state's replay spends a third of its time, at -O3: a sixth off an
# hour's replay. It is integer mixing and floating point that -O3 does not reorder (no
# -ffast-math), so the sound is the same bytes (the core's tests hold it to the headless
# host's, whose libxmp is Debian's own).
set_source_files_properties(${VOLTWING_XMP_SOURCE}/src/mixer.c PROPERTIES COMPILE_OPTIONS -O3)
