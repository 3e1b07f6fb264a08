# Writes a help2man include with one subsection per bankhaul-cli command, taken from the
# command's own --help, so that the manual page explains each command and its options.
#   cmake -DCLI=path/to/bankhaul-cli -DOUT=file.h2m -P command-help.cmake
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

if(text STREQUAL "")
  file(WRITE ${OUT} "")
else()
  file(WRITE ${OUT} "[COMMANDS]\n${text}")
endif()
