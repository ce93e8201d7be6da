# The layer check refuses a wrong-way include with its file and line, and passes a right-way one.
# cmake -DCHECK=<CheckLayers.cmake> -DWORK=<scratch folder> -P this file
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(WRITE "${WORK}/shared/Constants.h" "#pragma once\n")
file(WRITE "${WORK}/shell/TrayMenu.h" "#pragma once\n#include \"hub/Hub.h\"\n")
file(WRITE "${WORK}/hub/Hub.h" "#pragma once\n#include \"shared/Constants.h\"\n")

execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_ROOT=${WORK} -P "${CHECK}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Right-way includes were refused:\n${out}")
endif()

file(WRITE "${WORK}/hub/Hub.cpp" "#include \"hub/Hub.h\"\n// the shell sits above the hub\n#include \"shell/TrayMenu.h\"\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_ROOT=${WORK} -P "${CHECK}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc EQUAL 0)
    message(FATAL_ERROR "A hub file that includes the shell passed the layer check")
endif()
string(REGEX REPLACE "[ \t\r\n]+" " " flat "${out}")
if(NOT flat MATCHES "hub/Hub.cpp:3: hub may not include \"shell/TrayMenu.h\"")
    message(FATAL_ERROR "The refusal does not name the file and line:\n${out}")
endif()
file(REMOVE_RECURSE "${WORK}")
