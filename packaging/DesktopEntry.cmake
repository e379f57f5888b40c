# vistrel_desktop_entry(<template> <output> <prefix> <bindir> <app id> <app dir>)
# Writes a menu entry whose Exec line starts <prefix>/<bindir>/vistrel, and whose library manager
# action starts <prefix>/<app dir>/Ostrand. Used at configure time
# for the build's own copy, and at install time for the prefix installed to, which only then is
# known (CPack installs to /usr whatever the build's prefix).
function(vistrel_desktop_entry template output prefix bindir app_id app_dir)
    set(VISTREL_APP_ID ${app_id})
    set(VISTREL_COMMAND "${prefix}/${bindir}/vistrel")
    # The Exec line quotes the path, with the characters that the Desktop Entry rules reserve
    # inside quotes escaped, so a prefix with blanks still works.
    string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\1" VISTREL_DESKTOP_EXEC "${VISTREL_COMMAND}")
    set(VISTREL_DESKTOP_EXEC "\"${VISTREL_DESKTOP_EXEC}\"")
    string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\1" VISTREL_LIBRARY_MANAGER_EXEC "${prefix}/${app_dir}/Ostrand")
    set(VISTREL_LIBRARY_MANAGER_EXEC "\"${VISTREL_LIBRARY_MANAGER_EXEC}\"")
    configure_file("${template}" "${output}" @ONLY)
endfunction()
