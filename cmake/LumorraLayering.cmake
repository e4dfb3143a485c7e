# The layering test: every source and header of a target includes only headers of that
# target and of the project's libraries it links, directly or through their public
# links. Every library includes by paths from the project root (one include folder
# for all), so the compiler would accept any include; this test is what keeps a
# library from reaching into one it does not link (say the middleware into the scene).
#
# At configure time this writes, for every target of the project, the files it names
# and the targets it may include from; the test (CheckLayering.cmake) reads the
# includes afresh at each run, so that a new include is judged without reconfiguring.
# A header that no target names may be included only from its own folder (a test's
# local helper).

function(lumorra_collect_targets directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    lumorra_collect_targets(${subdirectory} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The project's targets among a target's link entries; $<LINK_ONLY:x> (a private link
# of a static library) gives no headers.
function(lumorra_linked_targets entries project_targets out)
  set(found "")
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^\\$<LINK_ONLY:")
      continue()
    endif()
    if(entry IN_LIST project_targets)
      list(APPEND found ${entry})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(lumorra_add_layering_test)
  lumorra_collect_targets(${PROJECT_SOURCE_DIR} all_targets)
  set(targets "")
  foreach(target IN LISTS all_targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "EXECUTABLE")
      list(APPEND targets ${target})
    endif()
  endforeach()

  set(manifest "set(LAYERING_TARGETS \"${targets}\")\n")
  set(roots ${PROJECT_SOURCE_DIR})
  foreach(target IN LISTS targets)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    set(files "")
    foreach(source IN LISTS sources)
      if(source MATCHES "\\.(c|cc|cpp|h|hpp)$")
        if(NOT IS_ABSOLUTE ${source})
          set(source ${source_dir}/${source})
        endif()
        cmake_path(NORMAL_PATH source)
        if(source MATCHES "^${PROJECT_SOURCE_DIR}/" AND NOT source MATCHES "^${PROJECT_BINARY_DIR}/")
          list(APPEND files ${source})
        endif()
      endif()
    endforeach()

    # What the target may include from: itself and, breadth first, what it links and
    # what those pass on publicly.
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT links)
      set(links "")
    endif()
    lumorra_linked_targets("${links}" "${targets}" queue)
    set(allowed ${target})
    while(queue)
      list(POP_FRONT queue next)
      if(next IN_LIST allowed)
        continue()
      endif()
      list(APPEND allowed ${next})
      get_target_property(interface ${next} INTERFACE_LINK_LIBRARIES)
      if(interface)
        lumorra_linked_targets("${interface}" "${targets}" more)
        list(APPEND queue ${more})
      endif()
    endwhile()

    get_target_property(include_dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
    if(include_dirs)
      foreach(dir IN LISTS include_dirs)
        if(NOT dir MATCHES "\\$<" AND dir MATCHES "^${PROJECT_SOURCE_DIR}")
          list(APPEND roots ${dir})
        endif()
      endforeach()
    endif()

    string(APPEND manifest "set(LAYERING_${target}_FILES \"${files}\")\n")
    string(APPEND manifest "set(LAYERING_${target}_ALLOWED \"${allowed}\")\n")
  endforeach()
  list(REMOVE_DUPLICATES roots)
  string(APPEND manifest "set(LAYERING_ROOTS \"${roots}\")\n")

  set(manifest_file ${PROJECT_BINARY_DIR}/layering-manifest.cmake)
  file(WRITE ${manifest_file} "${manifest}")
  add_test(NAME layering
           COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest_file} -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayering.cmake)
endfunction()
