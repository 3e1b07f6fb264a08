# Writes bankhaul-cli's manual page, OUT and OUT.gz, with help2man from its --help, the include
# file INCLUDE, and one subsection per command taken from the command's own --help, so that the
# page explains each command and its options.
#   cmake -DCLI=bankhaul-cli -DHELP2MAN=help2man -DGZIP=gzip -DINCLUDE=file.h2m -DOUT=page.1
#     -P manpage.cmake
execute_process(COMMAND ${CLI} --help OUTPUT_VARIABLE top RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${CLI} --help failed: ${rc}")
endif()

# The command names begin the lines under the help's "Commands:" heading.
string(REGEX MATCH "\n(Sub)?[Cc]ommands:\n(  [^\n]*\n)+" block "${top}")
string(REGEX MATCHALL "\n  [a-z][a-z0-9-]*" names "${block}")

set(text "")
foreach(name IN LISTS names)
  string(STRIP "${name}" name)
  execute_process(COMMAND ${CLI} ${name} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
  # A program without help per command answers with its general help, which the page has.
  if(NOT rc EQUAL 0 OR help STREQUAL top)
    continue()
  endif()
  # As roff text: backslashes and minus signs kept as typed, no line taken for a request.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REPLACE "-" "\\-" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND text ".SS ${name}\n.nf\n${help}.fi\n")
endforeach()

set(includes --include=${INCLUDE})
# An include without a section is an error to help2man.
if(NOT text STREQUAL "")
  file(WRITE ${OUT}.commands.h2m "[COMMANDS]\n${text}")
  list(APPEND includes --include=${OUT}.commands.h2m)
endif()
execute_process(COMMAND ${HELP2MAN} --no-info --section=1
  "--name=dig sound banks out of cartridge ROM images" ${includes} --output=${OUT} ${CLI}
  COMMAND_ERROR_IS_FATAL ANY)
# Debian wants manual pages compressed, with no time stamp in the gzip header (-n).
execute_process(COMMAND ${GZIP} -9nkf ${OUT} COMMAND_ERROR_IS_FATAL ANY)
