# Turns a man page written in scdoc into roff: cmake -DSCDOC=... -DIN=page.scd -DOUT=page.1 -P
# scdoc puts a paragraph macro after every heading and before every heading and indented block's
# end, where it does nothing; mandoc's lint warns of each, so they are left out.
execute_process(COMMAND ${SCDOC} INPUT_FILE ${IN} OUTPUT_VARIABLE roff RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "scdoc failed on ${IN}")
endif()
string(REGEX REPLACE "(\n\\.S[HS] [^\n]*\n)\\.P\n" "\\1" roff "${roff}")
string(REGEX REPLACE "\n\\.P\n(\\.S[HS] |\\.RE\n|\\.P\n)" "\n\\1" roff "${roff}")
string(REGEX REPLACE "\n\\.P\n(\\.S[HS] |\\.RE\n|\\.P\n)" "\n\\1" roff "${roff}")
string(REGEX REPLACE "\n\\.P\n$" "\n" roff "${roff}")
file(WRITE ${OUT} "${roff}")
