cmake_minimum_required(VERSION 3.25)
# cmake -DSOURCE_DIR=... -P CheckLayers.cmake
# Fails when a folder's sources include a header of a folder they may not
# use: every layer uses only what is below it, and no program includes
# another program's headers. Tests and fuzz targets are left out; they may
# use the test fixtures of any layer.
set(layers
  "platform/foundation:"
  "platform/bus:platform/foundation"
  "platform/appleevents:platform/foundation platform/bus"
  "platform/processes:platform/foundation platform/bus platform/appleevents"
  "platform/launch:platform/foundation platform/bus platform/appleevents platform/processes platform/files"
  "platform/files:platform/foundation"
  "platform/preferences:platform/foundation"
  "platform/metadata:platform/foundation platform/bus"
  "platform/applescript:platform/foundation platform/bus platform/appleevents platform/processes platform/launch platform/files"
  "platform/application:platform/foundation platform/bus platform/appleevents platform/processes platform/launch"
  "platform/appkit:platform/foundation platform/bus platform/appleevents platform/processes platform/launch platform/files platform/application"
  "platform/testing:platform"
  "aevt:platform"
  "helpers:aevt platform"
  "cloner:cloner helpers aevt platform"
  "manager:manager helpers aevt platform"
  "quit:quit platform"
  "desktop/session:platform"
  "desktop/contract:platform"
  "desktop/command:desktop/session desktop/contract platform"
  "desktop/finder:desktop/contract platform"
  "desktop/loginwindow:platform"
  "desktop/activitymonitor:desktop/session platform"
  "desktop/systempreferences:desktop/contract platform"
  "desktop/systemevents:platform"
  "desktop/mdindex:platform"
  "desktop/testing:desktop/session desktop/contract platform"
)

set(violations "")
foreach(entry IN LISTS layers)
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 folder)
  list(LENGTH parts count)
  set(allowed "${folder}")
  if(count GREATER 1)
    list(GET parts 1 below)
    string(REPLACE " " ";" below "${below}")
    list(APPEND allowed ${below})
  endif()
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    if(source MATCHES "/(tests|fuzz)/")
      continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^#include \"[a-z]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      set(ok FALSE)
      foreach(prefix IN LISTS allowed)
        if(header MATCHES "^${prefix}/")
          set(ok TRUE)
        endif()
      endforeach()
      if(NOT ok)
        string(APPEND violations "  ${source} includes ${header}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes that run against the layers:\n${violations}")
endif()
