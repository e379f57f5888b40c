# Every test of the project runs in a private world (run-hermetic.sh beside this file: its own
# HOME, XDG folders, session bus, no display, no keyring), so that a test run leaves the desktop
# of whoever runs it alone. Included once, before any test is added, so that a test added
# anywhere, later and by anyone, gets it without asking:
# - add_test() is wrapped: its command runs through the launcher;
# - the programs built in tests/ get the launcher as their CROSSCOMPILING_EMULATOR
#   (tests/CMakeLists.txt), which is what gtest_discover_tests runs each test, and the build's
#   listing of them, through. add_test() leaves those alone, so that nothing runs it twice.
# (CMake 3.29's TEST_LAUNCHER would do both at once.)
include_guard(GLOBAL)

set(VISTREL_TEST_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/run-hermetic.sh)

function(add_test)
    # Only the NAME/COMMAND signature: the old one resolves no target names and has no properties.
    if(NOT ARGV0 STREQUAL "NAME")
        message(FATAL_ERROR "add_test(${ARGV0} ...): use add_test(NAME <name> COMMAND <command> ...)")
    endif()
    set(arguments ${ARGV})
    list(FIND arguments COMMAND at)
    if(at LESS 0)
        message(FATAL_ERROR "add_test(NAME ${ARGV1}) has no COMMAND")
    endif()
    math(EXPR at "${at} + 1")
    list(GET arguments ${at} command)
    if(TARGET ${command})
        get_target_property(emulator ${command} CROSSCOMPILING_EMULATOR)
        if(emulator)
            _add_test(${ARGV})
            return()
        endif()
        # A target's name stands for its file only as the first word of the command.
        list(REMOVE_AT arguments ${at})
        list(INSERT arguments ${at} "$<TARGET_FILE:${command}>")
    endif()
    list(INSERT arguments ${at} ${VISTREL_TEST_LAUNCHER})
    _add_test(${arguments})
endfunction()
