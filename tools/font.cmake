# SPDX-License-Identifier: MIT
# The console's ROM font: tools/fontgen renders DejaVu Sans Mono into a C++ source in the
# build tree, which console/ compiles into the graphics kit. Without FreeType or the font the
# source holds an empty image, and the kit draws blank text and says so at run time.
find_package(Freetype QUIET)
set(VOLTWING_FONT_FILE /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
    CACHE FILEPATH "The TrueType font the ROM font is made from")
set(rom_font_cpp ${CMAKE_BINARY_DIR}/generated/rom_font.cpp)
set(VOLTWING_ROM_FONT_SOURCE ${rom_font_cpp} CACHE INTERNAL "The generated ROM font source")

if(NOT FREETYPE_FOUND OR NOT EXISTS ${VOLTWING_FONT_FILE})
  message(WARNING "FreeType or ${VOLTWING_FONT_FILE} missing: the ROM font will be blank "
                  "(install libfreetype-dev and fonts-dejavu-core)")
  file(WRITE ${rom_font_cpp}.in
       "// Generated: no font was available at build time, so the ROM font is empty.\n"
       "extern const unsigned char voltwing_rom_font[];\n"
       "const unsigned char voltwing_rom_font[1] = {0};\n"
       "extern const int voltwing_rom_font_size;\n"
       "const int voltwing_rom_font_size = 0;\n")
  configure_file(${rom_font_cpp}.in ${rom_font_cpp} COPYONLY)
  add_custom_target(rom_font_source)
  return()
endif()

add_executable(fontgen ${CMAKE_CURRENT_LIST_DIR}/fontgen.cpp)
target_link_libraries(fontgen PRIVATE Freetype::Freetype)

add_custom_command(
  OUTPUT ${rom_font_cpp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND fontgen ${VOLTWING_FONT_FILE} ${rom_font_cpp}
  DEPENDS fontgen ${VOLTWING_FONT_FILE}
  COMMENT "Rendering the ROM font"
  VERBATIM)
add_custom_target(rom_font_source DEPENDS ${rom_font_cpp})
