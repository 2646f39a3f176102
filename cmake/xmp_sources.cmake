# SPDX-License-Identifier: MIT
# libxmp built from Debian's unpacked source, for the builds that compile it into themselves
# (the page, the libretro core): the files its own makefiles name, and the switches it is
# built with. The game loads one plain module from memory: libxmp's depackers (compressed
# files) and ProWizard (packed Amiga formats) stay out, by its own switches.
set(VOLTWING_XMP_DEFINITIONS BUILDING_STATIC LIBXMP_NO_DEPACKERS LIBXMP_NO_PROWIZARD HAVE_FNMATCH
    HAVE_POPEN=0 HAVE_UMASK HAVE_MKSTEMP)

# voltwing_xmp_sources(OUT SOURCE_DIR): the library's C files, in its makefiles' order.
function(voltwing_xmp_sources out source)
  set(files "")
  foreach(dir src src/loaders src/loaders/prowizard src/depackers)
    file(READ ${source}/${dir}/Makefile text)
    string(REGEX REPLACE "\\\\\n" " " text "${text}")
    string(REGEX MATCHALL "(^|\n)(LOADERS|SRC_OBJS|LOADERS_OBJS|PROWIZ_OBJS|DEPACKERS_OBJS)[ \t]*=[^\n]*"
           lists "${text}")
    foreach(list IN LISTS lists)
      string(REGEX MATCHALL "[A-Za-z0-9_-]+\\.o" objects "${list}")
      foreach(object IN LISTS objects)
        string(REGEX REPLACE "\\.o$" ".c" file ${object})
        list(APPEND files ${source}/${dir}/${file})
      endforeach()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()
