# Rewrites the scale points of the enumerated parameters in an LV2 bundle's
# dsp.ttl so that each carries the value the parameter takes for it.
#
#   cmake -DDSP_TTL=path/to/dsp.ttl -P Lv2ScalePoints.cmake
#
# The framework's generator writes the scale points of a choice or switch as
# normalised positions (0, 0.5, 1) while the parameter's range is its index
# (lv2:minimum 0, lv2:maximum 2): a host offering the labelled choices would
# set 0.5 for the second one and get the first. The generator lists a
# parameter's scale points in index order, one per step from lv2:minimum to
# lv2:maximum, so the i-th takes the value minimum + i. Labels, ranges and
# counts all come from the generated file (that is, from the plug-in's own
# parameter table); anything not of that shape stops the build. Running the
# script again leaves the file as it is.

cmake_minimum_required(VERSION 3.22)

if(NOT DEFINED DSP_TTL OR NOT EXISTS "${DSP_TTL}")
  message(FATAL_ERROR "Lv2ScalePoints: no dsp.ttl at '${DSP_TTL}'")
endif()

file(READ "${DSP_TTL}" original)

# One parameter's description, with its scale points renumbered; the result is
# left in `rewritten` in the caller's scope.
function(renumber_scale_points description)
  if(NOT description MATCHES "lv2:minimum (-?[0-9]+)[ \t\n]")
    message(FATAL_ERROR "Lv2ScalePoints: enumerated parameter without an integer minimum:\n${description}")
  endif()
  set(minimum ${CMAKE_MATCH_1})
  if(NOT description MATCHES "lv2:maximum (-?[0-9]+)[ \t\n]")
    message(FATAL_ERROR "Lv2ScalePoints: enumerated parameter without an integer maximum:\n${description}")
  endif()
  set(maximum ${CMAKE_MATCH_1})

  set(result "")
  set(rest "${description}")
  set(index 0)
  set(key "rdf:value ")
  string(LENGTH "${key}" key_length)
  while(TRUE)
    string(FIND "${rest}" "${key}" at)
    if(at EQUAL -1)
      break()
    endif()
    math(EXPR value_at "${at} + ${key_length}")
    string(SUBSTRING "${rest}" 0 ${value_at} head)
    string(SUBSTRING "${rest}" ${value_at} -1 rest)
    string(FIND "${rest}" " " value_end)
    if(value_end EQUAL -1)
      message(FATAL_ERROR "Lv2ScalePoints: unterminated scale point value:\n${description}")
    endif()
    string(SUBSTRING "${rest}" ${value_end} -1 rest)
    math(EXPR value "${minimum} + ${index}")
    string(APPEND result "${head}${value}")
    math(EXPR index "${index} + 1")
  endwhile()
  string(APPEND result "${rest}")

  math(EXPR last "${minimum} + ${index} - 1")
  if(index LESS 2 OR NOT last EQUAL maximum)
    message(FATAL_ERROR "Lv2ScalePoints: ${index} scale points do not span ${minimum}..${maximum}:\n${description}")
  endif()
  set(rewritten "${result}" PARENT_SCOPE)
endfunction()

# Descriptions are separated by blank lines; only enumerated parameters change.
set(output "")
set(rest "${original}")
while(NOT rest STREQUAL "")
  string(FIND "${rest}" "\n\n" end)
  if(end EQUAL -1)
    set(description "${rest}")
    set(rest "")
  else()
    math(EXPR end "${end} + 2")
    string(SUBSTRING "${rest}" 0 ${end} description)
    string(SUBSTRING "${rest}" ${end} -1 rest)
  endif()
  if(description MATCHES "a lv2:Parameter" AND description MATCHES "lv2:scalePoint")
    renumber_scale_points("${description}")
    set(description "${rewritten}")
  endif()
  string(APPEND output "${description}")
endwhile()

if(NOT output STREQUAL original)
  file(WRITE "${DSP_TTL}" "${output}")
endif()
