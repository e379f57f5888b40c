# Checks that the built help file is a compiled HTML help file that holds every page.
file(READ ${CHM} header LIMIT 4 HEX)
if(NOT header STREQUAL "49545346") # "ITSF"
    message(FATAL_ERROR "${CHM} is not a compiled help file (header '${header}')")
endif()
file(STRINGS ${CHM} names REGEX "\\.html")
foreach(page index library wallpaper autochange tray settings troubleshooting)
    string(FIND "${names}" "/${page}.html" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${CHM} lacks the page ${page}.html")
    endif()
endforeach()
