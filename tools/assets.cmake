# SPDX-License-Identifier: MIT
# The game's run-time data, made by our own tools at build time into the build tree:
# pictures, the music module, the sound effects, the audio server's module image, the icons.
set(_assets_tools ${CMAKE_CURRENT_LIST_DIR})
set(_data ${VOLTWING_DATA_DIR})

add_executable(make_images ${_assets_tools}/make_images.cpp)
target_include_directories(make_images PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(make_images PRIVATE PkgConfig::PNG PkgConfig::ZLIB Threads::Threads)

add_executable(make_sounds ${_assets_tools}/make_sounds.cpp)
target_include_directories(make_sounds PRIVATE ${CMAKE_SOURCE_DIR})
# adpcm_codec is defined in console/, which is added after tools/; linking by name works.
target_link_libraries(make_sounds PRIVATE adpcm_codec PkgConfig::PNG)

add_executable(make_music ${_assets_tools}/make_music.cpp)
target_include_directories(make_music PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(make_music PRIVATE PkgConfig::PNG)

add_executable(make_irx ${_assets_tools}/make_irx.cpp)
target_include_directories(make_irx PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(make_irx PRIVATE PkgConfig::PNG PkgConfig::ZLIB)

set(_images ${_data}/assets/ship/ship.png ${_data}/assets/ui/cursor.png
            ${_data}/assets/resistor/resistor.png)
foreach(n RANGE 43 77)
  list(APPEND _images ${_data}/assets/gear/${n}.png)
endforeach()
foreach(s 16 32 48 64 128 192 256 512)
  list(APPEND _images ${_data}/assets/icons/voltwing-${s}.png)
endforeach()
add_custom_command(OUTPUT ${_images}
  COMMAND make_images ${_data}
  DEPENDS make_images
  COMMENT "Painting the gear, ship, cursor, resistor and icon pictures"
  VERBATIM)

set(_sounds)
foreach(e fall throw enemy hit ui success)
  list(APPEND _sounds ${_data}/assets/adpcm/${e}.sad)
endforeach()
add_custom_command(OUTPUT ${_sounds}
  COMMAND make_sounds ${_data}/assets/adpcm
  DEPENDS make_sounds
  COMMENT "Synthesising the sound effects"
  VERBATIM)

add_custom_command(OUTPUT ${_data}/assets/modules/faraway.xm
  COMMAND make_music ${_data}/assets/modules/faraway.xm
  DEPENDS make_music
  COMMENT "Composing the music module"
  VERBATIM)

add_custom_command(OUTPUT ${_data}/audsrv.irx
  COMMAND make_irx ${_data}/audsrv.irx
  DEPENDS make_irx
  COMMENT "Writing the audio server's module image"
  VERBATIM)

add_custom_target(voltwing_data ALL
  DEPENDS ${_images} ${_sounds} ${_data}/assets/modules/faraway.xm ${_data}/audsrv.irx)
