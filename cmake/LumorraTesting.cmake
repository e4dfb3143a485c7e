# What the test suites need: GoogleTest, Qt Test, and lumorra_add_test.
find_package(GTest REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Test)
include(GoogleTest)

# Adds a GoogleTest executable registered with CTest, one CTest test per test case.
#   lumorra_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [LABELS l ...]
#                    [RESOURCE_LOCK r ...] [TIMEOUT seconds] [DISPLAY])
# DISPLAY marks tests that need an X display (scripts/test starts a virtual one) with the
# label display; RESOURCE_LOCK keeps tests that share a resource (say UDP port 2000) from
# running at once.
function(lumorra_add_test)
  cmake_parse_arguments(T "DISPLAY" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(labels ${T_LABELS})
  if(T_DISPLAY)
    list(APPEND labels display)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${T_NAME}_CASES
    PROPERTIES TIMEOUT ${T_TIMEOUT})
  # Test discovery passes its properties on as one flat list, so a property with several
  # values (LABELS a b) would arrive as one value plus stray words. Labels and locks are
  # set after discovery instead, on the list of cases it found.
  set(settings "")
  if(labels)
    string(APPEND settings "  set_tests_properties(\${${T_NAME}_CASES} PROPERTIES LABELS \"${labels}\")\n")
  endif()
  if(T_RESOURCE_LOCK)
    string(APPEND settings
      "  set_tests_properties(\${${T_NAME}_CASES} PROPERTIES RESOURCE_LOCK \"${T_RESOURCE_LOCK}\")\n")
  endif()
  if(settings)
    set(settings_file ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_properties.cmake)
    file(WRITE ${settings_file} "if(${T_NAME}_CASES)\n${settings}endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${settings_file})
  endif()
endfunction()
