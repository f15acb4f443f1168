# Shared by the fuzz folders: the language settings, the core sources every parser needs (compiled once
# for all executables) and korvel_fuzz_target(name sources...), which builds one libFuzzer executable
# from the given sources and those, with the address and undefined-behaviour sanitizers.
include_guard(GLOBAL)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(Threads REQUIRED)

set(src "${KORVEL_SOURCE_DIR}")
set(KORVEL_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined)

# An object library, so every object still reaches every executable (static initialisers included)
# while each source compiles once.
add_library(korvel_fuzz_core OBJECT
        ${src}/core/exception.cpp
        ${src}/core/foreign_calls.cpp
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
target_include_directories(korvel_fuzz_core PUBLIC "${src}")
target_compile_options(korvel_fuzz_core PUBLIC -fsanitize=fuzzer-no-link ${KORVEL_FUZZ_SANITIZERS} -Wall -Wextra)
target_link_libraries(korvel_fuzz_core PUBLIC ICU::uc ICU::i18n Threads::Threads)

function(korvel_fuzz_target name)
    add_executable(${name} ${ARGN})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer ${KORVEL_FUZZ_SANITIZERS})
    target_link_libraries(${name} PRIVATE korvel_fuzz_core)
endfunction()
