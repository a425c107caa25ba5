# Fails when a source folder includes a folder above it. Bottom to top:
#   text -> http -> engine -> app -> catalogue, playback, download -> ui
# Folders on one level may include each other. Used at configure time (include) and as a test
# (cmake -DDJFETCH_SOURCE_DIR=... -P check_layers.cmake).

if(NOT DJFETCH_SOURCE_DIR)
  set(DJFETCH_SOURCE_DIR ${CMAKE_SOURCE_DIR})
endif()

set(djfetchLayer_base 0)
set(djfetchLayer_text 0)
set(djfetchLayer_http 1)
set(djfetchLayer_engine 2)
set(djfetchLayer_app 3)
set(djfetchLayer_catalogue 4)
set(djfetchLayer_playback 4)
set(djfetchLayer_download 4)
set(djfetchLayer_ui 5)

set(layerGlobs ${DJFETCH_SOURCE_DIR}/src/*.h ${DJFETCH_SOURCE_DIR}/src/*.cpp)
if(CMAKE_SCRIPT_MODE_FILE)
  file(GLOB_RECURSE layerSources ${layerGlobs})
else()
  # Configure again when a source file comes or goes.
  file(GLOB_RECURSE layerSources CONFIGURE_DEPENDS ${layerGlobs})
endif()
set(layerViolations "")
foreach(source IN LISTS layerSources)
  file(RELATIVE_PATH relative ${DJFETCH_SOURCE_DIR}/src ${source})
  string(REGEX MATCH "^[a-z_]+" area "${relative}")
  if(NOT DEFINED djfetchLayer_${area})
    string(APPEND layerViolations "\n  ${relative}: folder ${area} has no layer")
    continue()
  endif()
  file(STRINGS ${source} includeLines REGEX "^#include \"[a-z_]+/")
  foreach(line IN LISTS includeLines)
    string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" included "${line}")
    if(NOT DEFINED djfetchLayer_${included})
      string(APPEND layerViolations "\n  ${relative}: includes unknown folder ${included}/")
    elseif(djfetchLayer_${included} GREATER djfetchLayer_${area})
      string(APPEND layerViolations "\n  ${relative}: ${area}/ includes ${included}/, a higher layer")
    endif()
  endforeach()
endforeach()

if(layerViolations)
  message(FATAL_ERROR "Layering broken (text -> http -> engine -> app -> "
                      "catalogue, playback, download -> ui):${layerViolations}")
endif()
