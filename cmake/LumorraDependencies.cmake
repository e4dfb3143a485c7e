# The Debian packages behind these are listed once, in scripts/packages.txt.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenSceneGraph 3.6 REQUIRED COMPONENTS osgDB osgUtil osgGA osgViewer)
find_package(OpenGL REQUIRED)
find_package(X11 REQUIRED)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(CycloneDDS REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test)
find_package(GTest REQUIRED)
if(LUMORRA_BENCH)
  find_package(benchmark REQUIRED)
endif()
pkg_check_modules(ACE REQUIRED IMPORTED_TARGET ACE)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
# FFmpeg's container library, for recordings of the frame stream.
pkg_check_modules(LIBAVFORMAT REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)

# One imported target for the scene-graph library, so targets just link OSG::OSG.
add_library(OSG::OSG INTERFACE IMPORTED)
target_include_directories(OSG::OSG INTERFACE ${OPENSCENEGRAPH_INCLUDE_DIRS})
target_link_libraries(OSG::OSG INTERFACE ${OPENSCENEGRAPH_LIBRARIES} OpenGL::GL)

# Adds a GoogleTest executable registered with CTest.
#   lumorra_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [LABELS l ...]
#                    [RESOURCE_LOCK r ...] [TIMEOUT seconds] [DISPLAY])
# DISPLAY marks tests that need an X display (scripts/test starts a virtual one);
# RESOURCE_LOCK keeps tests that share a resource (say UDP port 2000) from running at once.
function(lumorra_add_test)
  cmake_parse_arguments(T "DISPLAY" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  include(GoogleTest)
  set(labels ${T_LABELS})
  if(T_DISPLAY)
    list(APPEND labels display)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(properties TIMEOUT ${T_TIMEOUT})
  if(labels)
    list(APPEND properties LABELS "${labels}")
  endif()
  if(T_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()

# Adds every direct subfolder of the current folder that has a CMakeLists.txt, so that
# tools, tests and benchmarks of different areas never edit one shared list.
function(lumorra_add_subfolders)
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT entries)
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${entry} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${entry}/CMakeLists.txt)
      add_subdirectory(${entry})
    endif()
  endforeach()
endfunction()
