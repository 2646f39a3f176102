# SPDX-License-Identifier: MIT
# The hosts' file access: every file a host reads goes through con::open_regular (the reader
# host/core/files/input_file.h gives), and every file it writes through host::OutputFile. Run
# as a script:
#   cmake -DROOT=<source tree> -P check_file_access.cmake
# It reads every source and header under ROOT/host and stops with an error naming each line
# that opens a file another way: fopen, a C++ file stream, the POSIX open, libpng's or SDL's
# own file readers. Only the writer itself, and the tool that writes the options table into
# the docs at build time (no part of the program), may.

if(NOT ROOT)
  message(FATAL_ERROR "check_file_access: ROOT is not set")
endif()

set(allowed
  host/core/files/output_file.cpp    # the one writer: its part files, devices, the folder sync
  host/core/options/options_doc.cpp  # a build tool rewriting docs/host-options.md
)
# What opens a file by name. The POSIX open is matched with its flags on the line, so the
# hosts' own open() methods are not taken for it.
set(openers
  "fopen[ \t]*\\("
  "freopen[ \t]*\\("
  "[io]?fstream"
  "(^|[^A-Za-z0-9_])(::)?open(at|64)?[ \t]*\\([^;]*O_[A-Z]"
  "png_image_begin_read_from_file"
  "png_init_io"
  "SDL_RWFromFile"
  "SDL_Load(BMP|WAV)"
)

file(GLOB_RECURSE files LIST_DIRECTORIES false ${ROOT}/host/*.cpp ${ROOT}/host/*.h)
list(SORT files)
set(faults "")
foreach(file ${files})
  file(RELATIVE_PATH rel ${ROOT} ${file})
  list(FIND allowed "${rel}" exempt)
  if(NOT exempt EQUAL -1)
    continue()
  endif()
  file(STRINGS ${file} lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(REGEX REPLACE "//.*$" "" code "${line}")
    foreach(opener IN LISTS openers)
      if(code MATCHES "${opener}")
        string(STRIP "${line}" shown)
        string(APPEND faults "  ${rel}:${number}: ${shown}\n")
        break()
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "check_file_access: these open a file without the one regular-file check "
                      "(host/core/files/input_file.h) or the one writer (host/core/files/output_file.h):\n${faults}")
endif()
