# vistrel_program(<target> <folder inside the application folder> <sources...>)
# Builds a program of the system straight into the application folder.
function(vistrel_program target folder)
    add_executable(${target} ${ARGN})
    target_link_libraries(${target} PRIVATE platform common project_options qt_options)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${folder})
endfunction()
