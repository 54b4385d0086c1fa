# Installs the build into a scratch prefix and checks that the program would start from there:
# the shipped ONNX Runtime sits in lib/tarmelo/ under its SONAME and the executable finds it via RPATH.
# Arguments: BUILD_DIR, PREFIX, OBJDUMP.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc})")
endif()

set(exe "${PREFIX}/bin/tarmelo")
set(soname "${PREFIX}/lib/tarmelo/libonnxruntime.so.1")
foreach(path "${exe}" "${soname}" "${PREFIX}/lib/tarmelo/libonnxruntime.so.1.29.0")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "missing after install: ${path}")
  endif()
endforeach()
if(NOT IS_SYMLINK "${soname}")
  message(FATAL_ERROR "${soname} should be a symlink to the versioned library")
endif()

execute_process(COMMAND "${OBJDUMP}" -p "${exe}" OUTPUT_VARIABLE headers)
if(NOT headers MATCHES "(RUNPATH|RPATH) +\\$ORIGIN/\\.\\./lib/tarmelo\n")
  message(FATAL_ERROR "${exe} lacks RPATH $ORIGIN/../lib/tarmelo")
endif()

# Every dependency of the program resolves, and so does every dependency of ONNX Runtime, which the
# program loads on first AI use by its SONAME through that RPATH. The program itself must not
# need it: then the library would load with the program again, and the window would wait for it.
set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM "linux+elf")
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL "objdump")
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND "${OBJDUMP}")
file(GET_RUNTIME_DEPENDENCIES EXECUTABLES "${exe}" LIBRARIES "${soname}"
     RESOLVED_DEPENDENCIES_VAR resolved UNRESOLVED_DEPENDENCIES_VAR unresolved)
if(unresolved)
  message(FATAL_ERROR "unresolved libraries: ${unresolved}")
endif()
if(headers MATCHES "NEEDED +libonnxruntime")
  message(FATAL_ERROR "${exe} links ONNX Runtime instead of loading it on first use")
endif()
file(REMOVE_RECURSE "${PREFIX}")
