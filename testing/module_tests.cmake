# add_module_tests: the tests of one module, from its tests/ folder.
#
#   add_module_tests(UNIT <binary>            GoogleTest binary of every tests/*_test.cpp
#                    LIBS <libs...>           what the unit tests link
#                    [SOURCES <files...>]     more sources of the unit binary
#                    [DEFINES <defs...>]      compile definitions of the unit binary
#                    [PREFIX <text>]          prefix of the unit test names (none by default)
#                    [TIMEOUT <seconds>]      per unit test (default 120)
#                    [DRIVER_EXT <ext>]       tests/drivers/NAME.<ext> becomes the program NAME
#                                             (default cpp)
#                    [DRIVER_LIBS <libs...>]  what the drivers link (default LIBS)
#                    [E2E_PREFIX <text>]      e2e test names: e2e.<E2E_PREFIX><program>.<case>
#                    [E2E_SKIP <groups...>]   e2e groups the module registers itself
#                    [MASK <sed file>])       mask of every e2e case of the module
#
# End-to-end cases: tests/e2e/PROGRAM/CASE runs PROGRAM (a target or a path)
# through run_case.sh. Under the sanitizers the unit tests run with leak
# detection on whatever the caller's environment; an e2e case may opt out
# (see run_case.sh, no-leak-check).
include(GoogleTest)

function(add_module_tests)
  cmake_parse_arguments(M "" "UNIT;PREFIX;TIMEOUT;DRIVER_EXT;E2E_PREFIX;MASK"
                        "LIBS;SOURCES;DEFINES;DRIVER_LIBS;E2E_SKIP" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  if(NOT M_TIMEOUT)
    set(M_TIMEOUT 120)
  endif()
  if(NOT M_DRIVER_EXT)
    set(M_DRIVER_EXT cpp)
  endif()
  if(NOT M_DRIVER_LIBS)
    set(M_DRIVER_LIBS ${M_LIBS})
  endif()

  file(GLOB unit_sources CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(M_UNIT AND unit_sources)
    add_executable(${M_UNIT} ${unit_sources} ${M_SOURCES})
    target_link_libraries(${M_UNIT} PRIVATE ${M_LIBS} GTest::gtest_main)
    if(M_DEFINES)
      target_compile_definitions(${M_UNIT} PRIVATE ${M_DEFINES})
    endif()
    set(prefix)
    if(M_PREFIX)
      set(prefix TEST_PREFIX ${M_PREFIX})
    endif()
    set(env)
    if(SANITIZE)
      set(env ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
    endif()
    gtest_discover_tests(${M_UNIT} ${prefix} DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT ${M_TIMEOUT} ${env})
  endif()

  file(GLOB drivers CONFIGURE_DEPENDS ${dir}/drivers/*.${M_DRIVER_EXT})
  foreach(src ${drivers})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE ${M_DRIVER_LIBS})
  endforeach()

  set(mask)
  if(M_MASK)
    set(mask MASK ${M_MASK})
  endif()
  file(GLOB groups LIST_DIRECTORIES true CONFIGURE_DEPENDS ${dir}/e2e/*)
  foreach(group ${groups})
    get_filename_component(prog ${group} NAME)
    if(IS_DIRECTORY ${group} AND NOT prog IN_LIST M_E2E_SKIP)
      add_e2e_cases(PROGRAM ${prog} DIR ${group} PREFIX ${M_E2E_PREFIX}${prog} ${mask})
    endif()
  endforeach()
endfunction()
