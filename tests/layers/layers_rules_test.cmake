# SPDX-License-Identifier: MIT
# The layers' include check on small trees: each wrong include is refused and named, and the
# includes each layer is meant to use pass.
#   cmake -DCHECK=<check_layers.cmake> -DWORK=<scratch directory> -P layers_rules_test.cmake

# run_check(TREE RESULT OUTPUT)
function(run_check tree result_var output_var)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${out}${err}" PARENT_SCOPE)
endfunction()

# A tree of one file: FILE (relative) holding one include line.
function(one_file_tree tree file line)
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/${file} "// a file\n${line}\nint x;\n")
endfunction()

set(failures "")

# file | include line: every one crosses a layer.
set(wrong
  "game/main.cpp|#include \"host/core/host.h\""
  "game/main.cpp|#include \"../host/core/host.h\""
  "game/main.cpp|#include <SDL.h>"
  "game/main.cpp|#include <SDL2/SDL.h>"
  "game/main.cpp|#include \"console/machine.h\""
  "game/main.cpp|#include \"console/control/pad.h\""
  "game/context.h|#  include \"tests/support/test_support.h\""
  "console/gs.h|#include \"console/control/gs.h\""
  "console/pad.h|#include \"console/machine.h\""
  "console/pad.cpp|#include \"game/context.h\""
  "console/kernel/kernel.cpp|#include \"host/core/host.h\""
  "console/gs/gs.cpp|#include <SDL.h>"
  "host/core/host.cpp|#include \"game/context.h\""
  "host/core/files/files.cpp|#include <SDL.h>"
  "host/core/script.h|#include \"host/sdl/sdl_host.h\""
  "host/colour/colour_assist.cpp|#include \"host/web/web_host.h\"")
foreach(row IN LISTS wrong)
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 file)
  list(GET parts 1 line)
  one_file_tree(${WORK}/wrong ${file} "${line}")
  run_check(${WORK}/wrong result out)
  if(result EQUAL 0)
    string(APPEND failures "  passed: ${file}: ${line}\n")
  elseif(NOT out MATCHES "${file}: #include")
    string(APPEND failures "  refused without naming ${file}: ${out}\n")
  endif()
endforeach()

# What each layer is meant to include, all in one tree.
file(REMOVE_RECURSE ${WORK}/right)
file(WRITE ${WORK}/right/game/main.cpp
  "#include <cstdio>\n#include <xmp.h>\n#include \"console/gs.h\"\n#include \"console/startup.h\"\n"
  "#include \"game/context.h\"\n#include \"context.h\"\n")
file(WRITE ${WORK}/right/console/gs.h "#include <cstdint>\n#include \"console/kernel.h\"\n")
file(WRITE ${WORK}/right/console/gs/gs.cpp
  "#include <png.h>\n#include \"console/control/gs.h\"\n#include \"console/gs/kit.h\"\n#include \"console/machine.h\"\n")
file(WRITE ${WORK}/right/host/sdl/sdl_host.cpp
  "#include <SDL.h>\n#include \"console/control/pad.h\"\n#include \"console/machine.h\"\n#include \"host/core/host.h\"\n")
file(WRITE ${WORK}/right/host/core/host.cpp
  "#include \"console/machine.h\"\n#include \"host/colour/colour_assist.h\"\n#include \"host/core/files/files.h\"\n")
run_check(${WORK}/right result out)
if(NOT result EQUAL 0)
  string(APPEND failures "  refused includes the layers allow:\n${out}\n")
endif()

if(failures)
  message(FATAL_ERROR "the layers' include check is wrong:\n${failures}")
endif()
