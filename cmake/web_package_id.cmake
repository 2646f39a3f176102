# SPDX-License-Identifier: MIT
# Emscripten's file packager names each data package it links with a random UUID, so no two
# links of the page are the same bytes. The page keeps no cached package to match it against,
# so the loader is given one made from the package's own checksum instead.
# cmake -DJS=index.js -DDATA=index.data -P web_package_id.cmake
file(READ ${JS} js)
file(SHA256 ${DATA} sum)
string(REGEX REPLACE "^(........)(....)(....)(....)(............).*" "\\1-\\2-\\3-\\4-\\5" id ${sum})
string(REGEX MATCHALL "\"package_uuid\":\"[0-9a-f-]+\"" found "${js}")
list(LENGTH found n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "web_package_id.cmake: ${JS} names ${n} data packages, not one")
endif()
string(REGEX REPLACE "\"package_uuid\":\"[0-9a-f-]+\"" "\"package_uuid\":\"${id}\"" js "${js}")
file(WRITE ${JS}.tmp "${js}")
file(RENAME ${JS}.tmp ${JS})
