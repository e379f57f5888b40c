# Compile options shared by every target, applied with target_link_libraries so that
# nothing is set directory-wide.
add_library(project_options INTERFACE)
target_compile_features(project_options INTERFACE cxx_std_20)
target_compile_options(project_options INTERFACE
    -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual -Werror)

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
