cmake_minimum_required(VERSION 3.20)
# Writes a manual page: the hand-written page TEMPLATE with %%HELP%% replaced by
# the program's own --help text, so the page lists exactly what the program takes.
# Run in script mode: cmake -DPROGRAM=... -DTEMPLATE=... -DOUTPUT=... -P MakeManPage.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen
                        ${PROGRAM} --help
                OUTPUT_VARIABLE HELP RESULT_VARIABLE RC)
if(NOT RC EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed: ${RC}")
endif()
# roff: a backslash is written \e; a line may not start with a dot or a quote.
string(REPLACE "\\" "\\e" HELP "${HELP}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" HELP "${HELP}")
file(READ ${TEMPLATE} PAGE)
string(REPLACE "%%HELP%%" "${HELP}" PAGE "${PAGE}")
file(WRITE ${OUTPUT} "${PAGE}")
