# Fails when a source includes a header of a folder its layer may not see, naming the file and
# line. The table (LUMIRA_LAYERS in Layers.cmake beside this file, one "folder: folders it may
# include" entry a line) is the layer order; a folder always sees itself. A file belongs to the longest
# folder of the table that holds it, and so does a header.
#
# cmake -DSOURCE_ROOT=<src> [-DSTAMP=<file>] -P this file
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/Layers.cmake")

set(folders "")
foreach(entry IN LISTS LUMIRA_LAYERS)
    if(NOT entry MATCHES "^([^:]+):(.*)$")
        message(FATAL_ERROR "Layer table: \"${entry}\" is not \"folder: folders\"")
    endif()
    string(STRIP "${CMAKE_MATCH_1}" folder)
    string(REGEX REPLACE "[ \t]+" ";" seen "${CMAKE_MATCH_2}")
    list(REMOVE_ITEM seen "")
    list(APPEND folders "${folder}")
    set("sees_${folder}" ${folder} ${seen})
endforeach()

# The folder of the table that holds `path` (relative to SOURCE_ROOT), or "" when none does.
function(owner_of path result)
    set(best "")
    foreach(folder IN LISTS folders)
        string(LENGTH "${folder}" length)
        string(LENGTH "${best}" best_length)
        if(path MATCHES "^${folder}/" AND length GREATER best_length)
            set(best "${folder}")
        endif()
    endforeach()
    set(${result} "${best}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_ROOT}" "${SOURCE_ROOT}/*.cpp" "${SOURCE_ROOT}/*.h")
set(failures "")
foreach(source IN LISTS sources)
    owner_of("${source}" from)
    if(from STREQUAL "")
        string(APPEND failures "  ${source}: its folder is not in the layer table\n")
        continue()
    endif()
    # One list element per line: characters that CMake lists treat specially are masked first.
    file(READ "${SOURCE_ROOT}/${source}" text)
    string(REPLACE ";" "_" text "${text}")
    string(REPLACE "[" "_" text "${text}")
    string(REPLACE "]" "_" text "${text}")
    string(REPLACE "\\" "_" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
            continue()
        endif()
        set(header "${CMAKE_MATCH_1}")
        if(NOT header MATCHES "/")
            continue() # beside the including file: same folder
        endif()
        owner_of("${header}" to)
        if(to STREQUAL "" OR NOT to IN_LIST "sees_${from}")
            string(APPEND failures "  ${source}:${number}: ${from} may not include \"${header}\"\n")
        endif()
    endforeach()
endforeach()

if(failures)
    message(FATAL_ERROR "Includes against the layer order (see cmake/Layers.cmake):\n"
                        "${failures}")
endif()
if(STAMP)
    file(WRITE "${STAMP}" "ok\n")
endif()
