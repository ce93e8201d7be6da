# Fails when a core source includes a Qt Gui or Widgets header. Qt's include root comes with Qt
# Core, so <QtGui/QImage> would compile in the core; the core must stay free of windows.
#
# cmake -DQT_INCLUDE_ROOT=<qt6 include root> -DSTAMP=<file> -DSOURCES=<a;b;...> -P this file
cmake_minimum_required(VERSION 3.25)
set(forbidden_modules QtGui QtWidgets QtOpenGL QtOpenGLWidgets QtPrintSupport)
set(forbidden_names "")
foreach(module IN LISTS forbidden_modules)
    file(GLOB headers RELATIVE "${QT_INCLUDE_ROOT}/${module}" "${QT_INCLUDE_ROOT}/${module}/*")
    list(APPEND forbidden_names ${headers})
endforeach()

set(failures "")
foreach(source IN LISTS SOURCES)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" header
                             "${line}")
        string(REGEX MATCH "^([A-Za-z]+)/" prefix "${header}")
        set(module "${CMAKE_MATCH_1}")
        get_filename_component(name "${header}" NAME)
        if(module IN_LIST forbidden_modules OR (module STREQUAL "" AND name IN_LIST forbidden_names))
            string(APPEND failures "  ${source}: #include <${header}>\n")
        endif()
    endforeach()
endforeach()

if(failures)
    message(FATAL_ERROR "Core sources must not include Qt Gui or Widgets headers:\n${failures}")
endif()
file(WRITE "${STAMP}" "ok\n")
