# Runs one libFuzzer executable for a fixed time over a fresh corpus (new inputs go to WORK/corpus; the
# seed folders are only read). Fails when the fuzzer reports a crash, a sanitizer error or a timeout.
# Arguments: FUZZER, WORK, SEEDS, EXTRA_SEEDS (optional), SECONDS, MEMORY_MB (optional: the bound of
# resident memory and of one allocation; 2048 MiB of resident memory otherwise).

if(NOT EXISTS "${FUZZER}")
    message(FATAL_ERROR "fuzzer ${FUZZER} was not built")
endif()
file(REMOVE_RECURSE "${WORK}/corpus")
file(MAKE_DIRECTORY "${WORK}/corpus")
set(corpora "${WORK}/corpus" "${SEEDS}")
if(EXTRA_SEEDS AND IS_DIRECTORY "${EXTRA_SEEDS}")
    list(APPEND corpora "${EXTRA_SEEDS}")
endif()
# Leak checks need ptrace, which containers often forbid; the sanitizers' other checks stay on.
set(ENV{ASAN_OPTIONS} "detect_leaks=0:abort_on_error=0")
set(ENV{UBSAN_OPTIONS} "print_stacktrace=1:halt_on_error=1")
# A fixed seed keeps the suite's runs repeatable; KORVEL_FUZZ_SEED picks another for a search of its own
# (0 lets libFuzzer choose).
set(seed 1)
if(DEFINED ENV{KORVEL_FUZZ_SEED})
    set(seed $ENV{KORVEL_FUZZ_SEED})
endif()
set(memory -rss_limit_mb=2048)
if(MEMORY_MB)
    set(memory -rss_limit_mb=${MEMORY_MB} -malloc_limit_mb=${MEMORY_MB})
endif()
execute_process(
    COMMAND "${FUZZER}" -seed=${seed} -max_total_time=${SECONDS} -timeout=10 ${memory} -detect_leaks=0
            -print_final_stats=1 -artifact_prefix=${WORK}/ ${corpora}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed (${result}); the input that failed is in ${WORK}/")
endif()
