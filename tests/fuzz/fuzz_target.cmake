# Shared by the fuzz sub-projects: the language settings and korvel_fuzz_target(name sources...), which
# builds one libFuzzer executable from the given sources plus the core sources every parser needs, with
# the address and undefined-behaviour sanitizers.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(Threads REQUIRED)

set(src "${KORVEL_SOURCE_DIR}")

function(korvel_fuzz_target name)
    add_executable(${name} ${ARGN}
        ${src}/core/exception.cpp
        ${src}/core/hook.cpp
        ${src}/core/log.cpp
        ${src}/core/text.cpp
        ${src}/core/string_util.cpp
        ${src}/core/color.cpp
        ${src}/core/file_name.cpp
        ${src}/platform/system/codepage.cpp
        ${src}/platform/system/log_hook.cpp
        ${src}/platform/system/utf8.cpp
        ${src}/platform/system/collation.cpp
        ${src}/platform/system/file_system.cpp)
    target_include_directories(${name} PRIVATE "${src}")
    set(sanitizers -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
    target_compile_options(${name} PRIVATE ${sanitizers} -Wall -Wextra)
    target_link_options(${name} PRIVATE ${sanitizers})
    target_link_libraries(${name} PRIVATE ICU::uc ICU::i18n Threads::Threads)
endfunction()
