# vistrel_program(<target> <folder inside the application folder> <sources...>)
# Builds a program of the system straight into the application folder, and installs it into the
# same place of the installed application folder.
function(vistrel_program target folder)
    add_executable(${target} ${ARGN})
    target_link_libraries(${target} PRIVATE common project_options qt_options)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${folder})
    file(RELATIVE_PATH inside ${VISTREL_APP_DIR} ${folder})
    install(TARGETS ${target} RUNTIME DESTINATION ${VISTREL_INSTALL_APP_DIR}/${inside})
endfunction()
