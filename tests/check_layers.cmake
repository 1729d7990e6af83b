# Checks the includes between the program's layers; run by ctest as the test "layers":
#
#   cmake -DSRC=<source tree> -DQT_HEADERS=<Qt's include folder> -P tests/check_layers.cmake
#
# Each rule names the files it looks at and what their includes may reach; every include that breaks a
# rule is listed with its file, line number and text, and the run fails. A rule is one call of layer_rule():
#
#   FILES    the files it looks at (globs relative to SRC, searched recursively)
#   EXCEPT   files among those it leaves alone (globs relative to SRC)
#   ONLY     the project folders (relative to SRC) that their project headers may come from
#   QT_ONLY  the Qt modules whose headers they may include (a Qt header of any other module is refused)
#   DENY     project headers (relative to SRC) that they may not include
#   DENY_IN  project folders (relative to SRC) none of whose headers they may include
#
# An include "x" or <x> is a project header when it names a file of the source tree: beside the file
# that includes it, under app/ or under SRC. Otherwise <Qx>, <Qt.../x> and <qx.h> are Qt headers, and
# belong to the module in whose folder under QT_HEADERS they are; anything else is the system's.

cmake_minimum_required(VERSION 3.25)

if(NOT SRC OR NOT IS_DIRECTORY "${SRC}/app")
  message(FATAL_ERROR "check_layers: SRC must be the source tree (got '${SRC}')")
endif()
if(NOT QT_HEADERS OR NOT IS_DIRECTORY "${QT_HEADERS}/QtCore")
  message(FATAL_ERROR "check_layers: QT_HEADERS must be Qt's include folder, the one that holds QtCore/ "
                      "(got '${QT_HEADERS}')")
endif()

set(violations "")

# The project file (relative to SRC) that the include `name` of `file` (absolute) names, or "" when it
# names none.
function(project_header file name out)
  get_filename_component(dir "${file}" DIRECTORY)
  foreach(base "${dir}" "${SRC}/app" "${SRC}")
    if(EXISTS "${base}/${name}" AND NOT IS_DIRECTORY "${base}/${name}")
      file(REAL_PATH "${base}/${name}" path)
      file(RELATIVE_PATH rel "${SRC}" "${path}")
      set(${out} "${rel}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# The Qt module of the header `name` ("" when it is not a Qt header, "?" when it is one that is in no
# module's folder).
function(qt_module name out)
  if(name MATCHES "^(Qt[A-Za-z]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(name MATCHES "^Q[A-Za-z0-9_]*$" OR name MATCHES "^q[a-z0-9_]*\\.h$")
    file(GLOB found LIST_DIRECTORIES false RELATIVE "${QT_HEADERS}" "${QT_HEADERS}/*/${name}")
    if(found)
      list(GET found 0 first)
      string(REGEX REPLACE "/.*" "" module "${first}")
      set(${out} "${module}" PARENT_SCOPE)
    else()
      set(${out} "?" PARENT_SCOPE)
    endif()
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

function(layer_rule)
  cmake_parse_arguments(RULE "" "NAME" "FILES;EXCEPT;ONLY;QT_ONLY;DENY;DENY_IN" ${ARGN})
  list(JOIN RULE_ONLY ", " only)
  list(JOIN RULE_QT_ONLY ", " qtOnly)
  set(globs "")
  foreach(g IN LISTS RULE_FILES)
    list(APPEND globs "${SRC}/${g}")
  endforeach()
  file(GLOB_RECURSE files LIST_DIRECTORIES false ${globs})
  set(excepted "")
  if(RULE_EXCEPT)
    set(globs "")
    foreach(g IN LISTS RULE_EXCEPT)
      list(APPEND globs "${SRC}/${g}")
    endforeach()
    file(GLOB_RECURSE excepted LIST_DIRECTORIES false ${globs})
  endif()
  if(NOT files)
    message(FATAL_ERROR "check_layers: the rule '${RULE_NAME}' finds no files in ${RULE_FILES}")
  endif()
  set(found "${violations}")
  foreach(source IN LISTS files)
    if(source IN_LIST excepted OR NOT source MATCHES "\\.(h|hpp|cpp|cc)$")
      continue()
    endif()
    file(RELATIVE_PATH relative "${SRC}" "${source}")
    # One list element per line: what a CMake list reads as its own (";", the brackets, which join
    # elements, and the backslash, which escapes) is taken out first; an include line never has it.
    file(READ "${source}" text)
    string(REGEX REPLACE "[][;\\]" "_" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
        continue()
      endif()
      set(name "${CMAKE_MATCH_1}")
      string(STRIP "${line}" line)
      set(shown "${relative}:${number}")
      project_header("${source}" "${name}" header)
      if(header)
        if(RULE_ONLY)
          set(allowed FALSE)
          foreach(folder IN LISTS RULE_ONLY)
            if(NOT folder MATCHES "/$")
              string(APPEND folder "/")
            endif()
            string(FIND "${header}" "${folder}" at)
            if(at EQUAL 0)
              set(allowed TRUE)
            endif()
          endforeach()
          if(NOT allowed)
            list(APPEND found "${shown}: ${line}\n    ${header} is outside ${only} [${RULE_NAME}]")
          endif()
        endif()
        if(header IN_LIST RULE_DENY)
          list(APPEND found "${shown}: ${line}\n    ${header} may not be included here [${RULE_NAME}]")
        endif()
        foreach(folder IN LISTS RULE_DENY_IN)
          if(NOT folder MATCHES "/$")
            string(APPEND folder "/")
          endif()
          string(FIND "${header}" "${folder}" at)
          if(at EQUAL 0)
            list(APPEND found "${shown}: ${line}\n    ${header} is inside ${folder}, which may not be included here [${RULE_NAME}]")
          endif()
        endforeach()
        continue()
      endif()
      qt_module("${name}" module)
      if(module AND RULE_QT_ONLY AND NOT module IN_LIST RULE_QT_ONLY)
        if(module STREQUAL "?")
          set(module "no Qt module that is installed")
        endif()
        list(APPEND found "${shown}: ${line}\n    a header of ${module}, not of ${qtOnly} [${RULE_NAME}]")
      endif()
    endforeach()
  endforeach()
  set(violations "${found}" PARENT_SCOPE)
endfunction()

# ---- The rules ------------------------------------------------------------------------------------------------

# The radio knows nothing of the windows: its folder includes only its own headers, the platform's, Qt
# Core's and Qt Serial Port's (and the standard library's).
layer_rule(
  NAME "app/core/ is the radio, below the windows"
  FILES app/core/*
  ONLY app/core platform
  QT_ONLY QtCore QtSerialPort)

# The main window is the top: no other folder of the program includes its headers (app/main.cpp makes
# it). What another window needs of it goes through app/windows/Station.h or a narrow interface of
# the window's own folder that app/mainwindow/ implements.
layer_rule(
  NAME "only the main window's folder and main.cpp know the main window"
  FILES app/*
  EXCEPT app/mainwindow/* app/main.cpp
  DENY_IN app/mainwindow)

if(violations)
  foreach(violation IN LISTS violations)
    message(NOTICE "${violation}")
  endforeach()
  list(LENGTH violations count)
  message(FATAL_ERROR "check_layers: ${count} include(s) above break the layers")
endif()
message(STATUS "check_layers: the includes keep to the layers")
