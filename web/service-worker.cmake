# Writes the service worker of the site in SITE from the script TEMPLATE: the files it keeps,
# each with the first 64 bits of the SHA-256 of its content, and the build's name, a hash of them all.
#   cmake -DSITE=build/web -DTEMPLATE=web/sw.js -P web/service-worker.cmake
set(files index.html style.css page.js quildot.js quildot.wasm manifest.webmanifest icon-192.png
    icon-512.png)
set(entries "")
set(all "")
foreach(file IN LISTS files)
    file(SHA256 ${SITE}/${file} hash)
    string(SUBSTRING ${hash} 0 16 hash)
    list(APPEND entries "\"${file}\": \"${hash}\"")
    string(APPEND all ${hash})
endforeach()
list(JOIN entries ", " entries)
string(SHA256 build "${all}")
string(SUBSTRING ${build} 0 16 build)
file(READ ${TEMPLATE} script)
string(REPLACE "@FILES@" "{${entries}}" script "${script}")
string(REPLACE "@BUILD@" "${build}" script "${script}")
file(WRITE ${SITE}/sw.js "${script}")
