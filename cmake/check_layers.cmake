# SPDX-License-Identifier: MIT
# The include rules of the layers: the game sees only the console's services, the console sees
# neither the game nor a host, a host sees no game, and what every host shares (host/core,
# host/colour) sees neither SDL nor any one host. Run as a script:
#   cmake -DROOT=<source tree> -P check_layers.cmake
# It reads every source and header under ROOT/game, ROOT/console and ROOT/host and stops with
# an error naming each include that crosses a layer.

if(NOT ROOT)
  message(FATAL_ERROR "check_layers: ROOT is not set")
endif()

# What the game may include of the console: the services it calls, nothing of the stand-in's
# plumbing or its test hooks.
set(services console/kernel.h console/pad.h console/audsrv.h console/gs.h console/sif.h
    console/lesson.h console/startup.h)
# Directories of the project: an include naming one of them is a dependency on that layer.
set(project_dirs console game host tests bench tools fuzz examples)
string(REPLACE ";" ", " service_names "${services}")

set(faults "")

# fault(FILE INCLUDE WHY) adds one line to the report.
macro(fault file inc why)
  file(RELATIVE_PATH rel ${ROOT} ${file})
  string(APPEND faults "  ${rel}: #include ${inc}: ${why}\n")
endmacro()

file(GLOB_RECURSE files LIST_DIRECTORIES false
     ${ROOT}/game/*.cpp ${ROOT}/game/*.h
     ${ROOT}/console/*.cpp ${ROOT}/console/*.h
     ${ROOT}/host/*.cpp ${ROOT}/host/*.h)
list(SORT files)

foreach(file ${files})
  file(RELATIVE_PATH rel ${ROOT} ${file})
  string(REGEX MATCH "^[^/]+" layer "${rel}")
  list(FIND services "${rel}" service_header)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(inc "${CMAKE_MATCH_2}")
    if(CMAKE_MATCH_1 STREQUAL "<")
      set(shown "<${inc}>")
    else()
      set(shown "\"${inc}\"")
    endif()
    string(REGEX MATCH "^[^/]+" top "${inc}")
    if(inc STREQUAL top)
      set(top "")   # a bare file name: this directory's own, or a library's
    endif()

    if(inc MATCHES "(^|/)\\.\\.(/|$)")
      fault(${file} "${shown}" "reaches out of its directory; name the layer instead")
    elseif(rel MATCHES "^host/(core|colour)/" AND
           (inc MATCHES "(^|/)SDL[^/]*(/|\\.h$)" OR (inc MATCHES "^host/" AND NOT inc MATCHES "^host/(core|colour)/")))
      fault(${file} "${shown}" "what every host shares sees neither SDL nor any one host")
    elseif(inc MATCHES "(^|/)SDL[^/]*(/|\\.h$)" AND NOT layer STREQUAL "host")
      fault(${file} "${shown}" "only a host may use SDL")
    elseif(layer STREQUAL "game")
      list(FIND services "${inc}" allowed)
      list(FIND project_dirs "${top}" in_project)
      if(allowed EQUAL -1 AND NOT top STREQUAL "game" AND NOT in_project EQUAL -1)
        fault(${file} "${shown}" "the game sees only the console's services (${service_names})")
      endif()
    elseif(NOT service_header EQUAL -1)
      list(FIND services "${inc}" allowed)
      list(FIND project_dirs "${top}" in_project)
      if(allowed EQUAL -1 AND NOT in_project EQUAL -1)
        fault(${file} "${shown}" "a header the game includes may include only the other services")
      endif()
    elseif(layer STREQUAL "console")
      if(NOT top STREQUAL "console" AND NOT top STREQUAL "")
        list(FIND project_dirs "${top}" in_project)
        if(NOT in_project EQUAL -1)
          fault(${file} "${shown}" "the console sees neither the game nor a host")
        endif()
      endif()
    elseif(layer STREQUAL "host")
      if(top STREQUAL "game" OR top STREQUAL "tests" OR top STREQUAL "bench")
        fault(${file} "${shown}" "a host sees the console, never the game")
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "includes that cross a layer:\n${faults}")
endif()
