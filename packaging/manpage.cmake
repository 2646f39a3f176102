# Writes the man page from the program's own --help text, so the two never disagree.
# Run as: cmake -DVOLTWING=<program> -DVERSION=<v> -DOUT=<file> -P manpage.cmake
execute_process(COMMAND ${VOLTWING} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "voltwing --help failed: ${rc}")
endif()
# Escape what roff would read as requests or escapes.
string(REPLACE "\\" "\\\\" help "${help}")
string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
file(WRITE ${OUT} ".TH VOLTWING 6 \"\" \"voltwing ${VERSION}\" \"Games\"\n")
file(APPEND ${OUT} ".SH NAME\nvoltwing \\- learn the resistor colour code in a two\\-phase arcade game\n")
file(APPEND ${OUT} ".SH SYNOPSIS\n.B voltwing\n[\\fIOPTION\\fR]...\n")
file(APPEND ${OUT} ".SH DESCRIPTION\n.nf\n${help}.fi\n")
file(APPEND ${OUT} ".SH FILES\n.TP\n.I share/voltwing/\nthe game's data: assets/ and audsrv.irx\n")
file(APPEND ${OUT} ".SH SEE ALSO\nThe controller script format: share/doc/voltwing/controller-script.md\n")
