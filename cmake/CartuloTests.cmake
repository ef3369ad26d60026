# SPDX-License-Identifier: GPL-3.0-or-later
# cartulo_add_test(NAME SOURCES ... [LIBS ...] [TIMEOUT s])
# One QtTest executable, registered with CTest to run offscreen in a UTF-8 locale, with settings and caches of its
# own (the programs it starts included), so that tests run side by side never share a user's files.
function(cartulo_add_test name)
    cmake_parse_arguments(arg "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 120)
    endif()
    add_executable(${name} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE armazem_sqlite Qt6::Test ${arg_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    target_compile_definitions(${name} PRIVATE CARTULO_TESTS_SUPPORT="${PROJECT_SOURCE_DIR}/tests/support")
    cartulo_import_qt_plugins(${name})
    add_test(NAME ${name} COMMAND ${name})
    set(casa ${PROJECT_BINARY_DIR}/testes/${name})
    # CARTULO_VERIFICAR_THREAD: a store call on the window's thread stops the test.
    set(environment "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;CARTULO_VERIFICAR_THREAD=1;XDG_CONFIG_HOME=${casa}/config"
                    "XDG_CACHE_HOME=${casa}/cache;XDG_DATA_HOME=${casa}/data")
    if(WIN32)
        # Wine hands the program its WINE-prefixed variables without the prefix, and QtTest writes to a
        # redirected output only when told to.
        list(APPEND environment "WINEQT_QPA_PLATFORM=offscreen;WINEQT_FORCE_STDERR_LOGGING=1;WINECARTULO_VERIFICAR_THREAD=1")
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT} ENVIRONMENT "${environment}")
endfunction()
