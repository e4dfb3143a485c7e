# The Debian packages behind these are listed once, in scripts/packages.txt. What only
# the tests, the benchmarks or the fuzz target need is looked for only when they are
# switched on (cmake/LumorraTesting.cmake, bench/CMakeLists.txt; libFuzzer comes with
# clang).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenSceneGraph 3.6 REQUIRED COMPONENTS osgDB osgUtil osgGA osgViewer)
find_package(OpenGL REQUIRED)
find_package(X11 REQUIRED)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(CycloneDDS REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
pkg_check_modules(ACE REQUIRED IMPORTED_TARGET ACE)
# FFmpeg's container library, for recordings of the frame stream.
pkg_check_modules(LIBAVFORMAT REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)

# One imported target for the scene-graph library, so targets just link OSG::OSG.
add_library(OSG::OSG INTERFACE IMPORTED)
target_include_directories(OSG::OSG INTERFACE ${OPENSCENEGRAPH_INCLUDE_DIRS})
target_link_libraries(OSG::OSG INTERFACE ${OPENSCENEGRAPH_LIBRARIES} OpenGL::GL)

# Adds every direct subfolder of the current folder that has a CMakeLists.txt, so that
# tools, tests and benchmarks of different areas never edit one shared list.
#   lumorra_add_subfolders([EXCLUDE folder ...])
function(lumorra_add_subfolders)
  cmake_parse_arguments(S "" "" "EXCLUDE" ${ARGN})
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT entries)
  foreach(entry IN LISTS entries)
    if(entry IN_LIST S_EXCLUDE)
      continue()
    endif()
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${entry} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${entry}/CMakeLists.txt)
      add_subdirectory(${entry})
    endif()
  endforeach()
endfunction()
