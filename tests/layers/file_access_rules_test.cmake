# SPDX-License-Identifier: MIT
# The hosts' file-access check on small trees: each way around the one reader and the one
# writer is refused and named; the calls that go through them, and a host's open() method, pass.
#   cmake -DCHECK=<check_file_access.cmake> -DWORK=<scratch directory> -P file_access_rules_test.cmake

set(failures "")
set(tree ${WORK}/file_access)

# line | whether the check refuses it, in host/sdl/example.cpp
set(cases
  "FILE *f = std::fopen(path.c_str(), \"re\")|1"
  "std::ifstream in(path)|1"
  "int fd = open(path.c_str(), O_RDONLY)|1"
  "int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC)|1"
  "png_image_begin_read_from_file(&image, path.c_str())|1"
  "SDL_RWops *rw = SDL_RWFromFile(path, \"rb\")|1"
  "read_text_file(path, 4096, text, error)|0"
  "bool open(const Options &options, std::string &error)|0"
  "if (!file.open(path, error)) return false|0"
  "// std::fopen is not used here|0"
)
foreach(c IN LISTS cases)
  string(REGEX MATCH "^(.*)\\|([01])$" _ "${c}")
  set(line "${CMAKE_MATCH_1}")
  set(refused "${CMAKE_MATCH_2}")
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/host/sdl/example.cpp "// a file\nvoid f() {\n    ${line}\n}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(refused AND result EQUAL 0)
    string(APPEND failures "  not refused: ${line}\n")
  elseif(refused AND NOT "${out}${err}" MATCHES "host/sdl/example.cpp:3:")
    string(APPEND failures "  refused without its file and line: ${line}\n${out}${err}\n")
  elseif(NOT refused AND NOT result EQUAL 0)
    string(APPEND failures "  refused: ${line}\n${out}${err}\n")
  endif()
endforeach()
# The writer itself may.
file(REMOVE_RECURSE ${tree})
file(WRITE ${tree}/host/core/files/output_file.cpp "int fd = ::open(p, O_WRONLY | O_CREAT)\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -P ${CHECK} RESULT_VARIABLE result
                OUTPUT_QUIET ERROR_QUIET)
if(NOT result EQUAL 0)
  string(APPEND failures "  the writer itself was refused\n")
endif()
if(failures)
  message(FATAL_ERROR "file_access_rules_test:\n${failures}")
endif()
