# SPDX-License-Identifier: MIT
# Writes the benchmarks' busy controller script: 12,000 frames, Cross tapped every 4 frames
# while the ship sweeps up and down, Start every 5 seconds.
#   cmake -DOUT=<file> -P busy_script.cmake

if(NOT OUT)
  message(FATAL_ERROR "busy_script: OUT is not set")
endif()

set(text "# Busy run for the benchmark: Cross tapped every 4 frames while the ship sweeps up and down;\n")
string(APPEND text "# Start every 5 seconds leaves the explanation, tests a repair, or plays again after game over.\n")
# One line every other frame: the held set changes at each line.
foreach(frame RANGE 1 11999 2)
  math(EXPR step "${frame} - 1")
  # Ninety frames up, ninety down.
  math(EXPR sweep "(${step} / 90) % 2")
  if(sweep EQUAL 0)
    set(line "${frame} up")
  else()
    set(line "${frame} down")
  endif()
  math(EXPR fire "${step} % 4")
  if(fire EQUAL 0)
    string(APPEND line " cross")
  endif()
  # Start held for two lines (four frames) every 300 frames.
  math(EXPR start "${step} % 300")
  if(start LESS 4)
    string(APPEND line " start")
  endif()
  string(APPEND text "${line}\n")
endforeach()

# Written beside and moved into place, so a reader never sees half a script.
file(WRITE "${OUT}.tmp" "${text}")
file(RENAME "${OUT}.tmp" "${OUT}")
