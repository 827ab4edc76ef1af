# Turns a man page written in scdoc into roff: cmake -DSCDOC=... -DIN=page.scd -DOUT=page.1 -P
# scdoc ends each indented block with a paragraph macro inside it and puts one after every
# heading and before the next, where they do nothing but draw mandoc's lint warnings. The
# block's macro moves behind the block, where it parts the block from the text that follows;
# the others go.
execute_process(COMMAND ${SCDOC} INPUT_FILE ${IN} OUTPUT_VARIABLE roff RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "scdoc failed on ${IN}")
endif()
string(REPLACE "\n.P\n.RE\n" "\n.RE\n.P\n" roff "${roff}")
string(REGEX REPLACE "(\n\\.S[HS] [^\n]*\n)\\.P\n" "\\1" roff "${roff}")
foreach(pass RANGE 1)
    string(REGEX REPLACE "\n\\.P\n(\\.S[HS] |\\.P\n)" "\n\\1" roff "${roff}")
endforeach()
string(REGEX REPLACE "\n\\.P\n$" "\n" roff "${roff}")
file(WRITE ${OUT} "${roff}")
