# Registers a GoogleTest program with CTest as one test per suite: one process runs all cases of
# a suite, so the suite pays the program's start (sanitizers, Qt) once instead of once per case.
# Each suite carries one label:
#   unit         decides, parses or builds bytes in memory; fast
#   integration  real sockets, brokers, ptys, child processes, threads or real-time waits
#   blackbox     the running program under Xvfb
# A suite is "integration" when the file that defines it uses one of the real peers below, or a
# fixture of ours that starts one (the terminal fixtures run a fake terminal, SocatPty a pty); the
# suites are read from the program itself after each build, so no case can be left unregistered.
# A call run in a forked child under a time bound (inChildWithin) and a tool run by runCommand
# (making a file system image, mounting it) count as child processes.
#
# lumira_add_test_suites(<target> [BLACKBOX] [CASE_TIMEOUT <s>] [ENVIRONMENT <k=v>...])
set(LUMIRA_INTEGRATION_MARKERS
    "Fake(Prsk05|Ecr2)Terminal|FakePrintManager|FakeTerminalServer|MosquittoBroker|HttpsFake"
    "|LoopbackServer|socat|openpty|posix_openpt|TcpClient|qWait|sleep_for|QrCertificates"
    "|QrServiceFixture|ExchangeFixture|Prsk05Fixture|Ecr2Fixture|SocatPty|QTcpServer|socket\\("
    "|std::thread|steady_clock|inChildWithin|runCommand")
string(JOIN "" LUMIRA_INTEGRATION_MARKERS ${LUMIRA_INTEGRATION_MARKERS})

function(lumira_add_test_suites target)
    cmake_parse_arguments(ARG "BLACKBOX" "CASE_TIMEOUT" "ENVIRONMENT" ${ARGN})
    if(NOT ARG_CASE_TIMEOUT)
        set(ARG_CASE_TIMEOUT 120)
    endif()

    # Suite -> label, from the test sources (re-read when one of them changes).
    set(integration_suites "")
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
        get_filename_component(source "${source}" ABSOLUTE)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
        file(READ "${source}" text)
        if(ARG_BLACKBOX OR text MATCHES "${LUMIRA_INTEGRATION_MARKERS}")
            string(REGEX MATCHALL "TEST(_F|_P)?\\([ \t\r\n]*[A-Za-z0-9_]+[ \t\r\n]*," heads "${text}")
            foreach(head IN LISTS heads)
                string(REGEX REPLACE "^TEST(_F|_P)?\\([ \t\r\n]*([A-Za-z0-9_]+).*$" "\\2" suite
                                     "${head}")
                list(APPEND integration_suites "${suite}")
            endforeach()
        endif()
    endforeach()
    list(REMOVE_DUPLICATES integration_suites)
    if(ARG_BLACKBOX)
        set(slow_label blackbox)
    else()
        set(slow_label integration)
    endif()

    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.txt")
    file(WRITE "${labels_file}" "${integration_suites}")
    add_custom_command(
        TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DOUTPUT=${include_file}
                -DSLOW_SUITES_FILE=${labels_file} -DSLOW_LABEL=${slow_label}
                -DCASE_TIMEOUT=${ARG_CASE_TIMEOUT} "-DENVIRONMENT=${ARG_ENVIRONMENT}"
                -P ${PROJECT_SOURCE_DIR}/cmake/ListTestSuites.cmake
        BYPRODUCTS ${include_file}
        COMMENT "Listing the test suites of ${target}" VERBATIM)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
