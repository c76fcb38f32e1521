# Fails when an object compiled for several instruction sets (Highway's
# foreach_target) defines a weak symbol outside Highway's per-target
# namespaces (N_AVX2, N_NEON, ...). Such a symbol is an inline or template
# function (std::min, std::size, an initializer_list's members...) that the
# linker may keep from this object for the whole program, compiled with a
# wider instruction set than the rest of the program can assume.
# Usage: cmake -DNM=nm -DOBJECTS="a.o;b.o" -P CheckWeakSymbols.cmake
if(NOT NM OR NOT OBJECTS)
  message(FATAL_ERROR "CheckWeakSymbols.cmake needs NM and OBJECTS")
endif()

set(offending "")
foreach(object IN LISTS OBJECTS)
  execute_process(COMMAND ${NM} --defined-only --demangle ${object}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${object}")
  endif()
  string(REPLACE "\n" ";" lines "${symbols}")
  foreach(line IN LISTS lines)
    # nm's types: W/w and V/v weak, u unique global (also merged by the linker).
    if(line MATCHES "^[0-9a-fA-F]* +[WwVvu] +(.*)$")
      set(name "${CMAKE_MATCH_1}")
      # DW.ref.* are the unwinder's pointers to the C++ personality routine: data, identical everywhere.
      if(NOT name MATCHES "::N_[A-Z0-9_]+::" AND NOT name MATCHES "^DW\\.ref\\.")
        list(APPEND offending "${name}")
      endif()
    endif()
  endforeach()
endforeach()

if(offending)
  list(JOIN offending "\n  " listed)
  message(FATAL_ERROR "weak symbols outside Highway's per-target namespaces in ${OBJECTS}:\n  ${listed}\n"
    "Keep standard library templates and other shared inline functions out of the SIMD kernels' source.")
endif()
