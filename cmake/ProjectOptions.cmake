# Compile options shared by every target, applied with target_link_libraries so that
# nothing is set directory-wide.
add_library(project_options INTERFACE)
target_compile_features(project_options INTERFACE cxx_std_20)
target_compile_options(project_options INTERFACE
    -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual)
if(VISTREL_WERROR)
    target_compile_options(project_options INTERFACE -Werror)
endif()

# Qt-specific definitions; linked by every target that uses Qt.
add_library(qt_options INTERFACE)
target_compile_definitions(qt_options INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_DISABLE_DEPRECATED_BEFORE=0x060400)

add_library(sanitizer_options INTERFACE)
if(VISTREL_SANITIZE)
    target_compile_options(sanitizer_options INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(sanitizer_options INTERFACE -fsanitize=address,undefined)
endif()
target_link_libraries(project_options INTERFACE sanitizer_options)

# The hardening Debian builds its own packages with (dpkg-buildflags): stack protector, fortified
# C library calls where the code is optimised, position-independent programs, relocations made
# read-only and bound at start. A -D_FORTIFY_SOURCE of the packager's own flags wins. Not with the
# sanitizers or the fuzzers, which instrument the same calls themselves.
option(VISTREL_HARDENING "Build with the hardening flags that Debian's packages use" ON)
if(VISTREL_HARDENING AND NOT VISTREL_SANITIZE AND NOT VISTREL_FUZZ)
    include(CheckPIESupported)
    check_pie_supported()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    target_compile_options(project_options INTERFACE -fstack-protector-strong)
    if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
        target_compile_definitions(project_options INTERFACE
            $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
    endif()
    target_link_options(project_options INTERFACE LINKER:-z,relro,-z,now)
endif()
