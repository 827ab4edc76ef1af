# The page's icons are the icon picture as quildot-pic exports it: each size exported afresh must
# equal the file the site ships.
#   cmake -DPIC=quildot-pic -DICON=data/ICON.PIC -DWEB=web -DOUT=folder -P web-icons.cmake
foreach(size 192 512)
    execute_process(COMMAND ${PIC} export ${ICON} --canvas ${size} --transparent 0
                            -o ${OUT}/icon-${size}.png
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "quildot-pic could not export the ${size} px icon")
    endif()
    file(SHA256 ${OUT}/icon-${size}.png exported)
    file(SHA256 ${WEB}/icon-${size}.png shipped)
    if(NOT exported STREQUAL shipped)
        message(FATAL_ERROR "web/icon-${size}.png is not the icon picture as quildot-pic exports "
                            "it now: export it again")
    endif()
endforeach()
