# Writes the style sheet SOURCE to TARGET without its comments and the blanks around its
# punctuation, as the browser reads it all the same: what the site sends is smaller.
#   cmake -DSOURCE=web/style.css -DTARGET=build/web/style.css -P web/minify-css.cmake
file(READ ${SOURCE} css)
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" css "${css}")
string(REGEX REPLACE "[ \t\r\n]+" " " css "${css}")
# No blank is taken before a colon: in a selector ("a :hover") it means something.
string(REGEX REPLACE " *([{};,>]) *" "\\1" css "${css}")
string(REGEX REPLACE ": +" ":" css "${css}")
string(REGEX REPLACE ";}" "}" css "${css}")
string(STRIP "${css}" css)
file(WRITE ${TARGET} "${css}\n")
