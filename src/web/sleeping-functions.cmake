# Writes the lists of the functions that may sleep in the browser, from their marks in the
# sources under SOURCES, into OUT: sleeping-functions.json for the site and checked-functions.json
# for the build with the runtime's assertions. A list is written only when it changed, so that
# the programs are linked again only then.
#   cmake -DSOURCES=src -DOUT=build/web/src/web -P src/web/sleeping-functions.cmake
file(GLOB_RECURSE marked_sources ${SOURCES}/*.cpp)
set(sleeping_functions "")
set(forwarding_functions "")
foreach(source IN LISTS marked_sources)
    file(STRINGS ${source} lines REGEX "^(namespace |} // namespace|// May sleep:|[A-Za-z].*\\()")
    set(namespaces "")
    set(marked FALSE)
    foreach(line IN LISTS lines)
        if(line MATCHES "^namespace ([A-Za-z_:]*) ?{")
            if(CMAKE_MATCH_1)
                list(APPEND namespaces "${CMAKE_MATCH_1}")
            else()
                list(APPEND namespaces "-") # an anonymous one
            endif()
        elseif(line MATCHES "^} // namespace")
            list(POP_BACK namespaces)
        elseif(line MATCHES "^// May sleep:")
            set(marked TRUE)
        elseif(marked AND line MATCHES "([A-Za-z_][A-Za-z_0-9]*(::[A-Za-z_][A-Za-z_0-9]*)*)\\(")
            set(name ${CMAKE_MATCH_1})
            set(scope ${namespaces})
            list(REMOVE_ITEM scope "-")
            list(JOIN scope "::" prefix)
            if(name STREQUAL "main")
                list(APPEND sleeping_functions main)
            else()
                if(prefix)
                    set(name "${prefix}::${name}")
                endif()
                list(APPEND sleeping_functions "${name}*")
                list(APPEND forwarding_functions "non-virtual thunk to ${name}*")
            endif()
            set(marked FALSE)
        endif()
    endforeach()
endforeach()
list(REMOVE_DUPLICATES sleeping_functions)
# Writes the list of functions `variable` names as a JSON file at `file`.
function(write_function_list variable file)
    set(names ${${variable}})
    list(TRANSFORM names REPLACE "(.+)" "\"\\1\"")
    list(JOIN names "," list)
    file(WRITE ${file}.new "[${list}]\n")
    file(COPY_FILE ${file}.new ${file} ONLY_IF_DIFFERENT)
    file(REMOVE ${file}.new)
endfunction()
write_function_list(sleeping_functions ${OUT}/sleeping-functions.json)
# The assertions want every function on the stack of a sleep built for it, even those that only
# pass a call on and keep nothing of their own to save: the thunk through which the display is
# called as the key queue, and the runtime's trampolines for calls that may throw (invoke_*, then
# dynCall_* in the module). The site leaves those out, as they need nothing to sleep and wake.
list(APPEND forwarding_functions ${sleeping_functions} "dynCall_*")
write_function_list(forwarding_functions ${OUT}/checked-functions.json)
