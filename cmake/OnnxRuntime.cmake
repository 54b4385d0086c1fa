# ONNX Runtime laid out like the official release archive (include/, lib/), so an official
# release folder works as well as the one scripts/bootstrap unpacks into third_party/onnxruntime.
# The program links exactly the library it ships: its symbols are versioned per release.
set(ONNXRUNTIME_ROOT "${CMAKE_SOURCE_DIR}/third_party/onnxruntime" CACHE PATH "ONNX Runtime release folder")
set(TARMELO_ONNXRUNTIME_VERSION 1.29.0)
string(REGEX MATCH "^[0-9]+\\.([0-9]+)" _ort_api "${TARMELO_ONNXRUNTIME_VERSION}")
set(_ort_api "${CMAKE_MATCH_1}")

set(_ort_header "${ONNXRUNTIME_ROOT}/include/onnxruntime_c_api.h")
if(WIN32)
  set(_ort_library "${ONNXRUNTIME_ROOT}/lib/onnxruntime.dll")
else()
  set(_ort_library "${ONNXRUNTIME_ROOT}/lib/libonnxruntime.so.${TARMELO_ONNXRUNTIME_VERSION}")
endif()

if(NOT EXISTS "${_ort_header}" OR NOT EXISTS "${ONNXRUNTIME_ROOT}/include/onnxruntime_cxx_api.h"
   OR NOT EXISTS "${_ort_library}")
  message(FATAL_ERROR "ONNX Runtime ${TARMELO_ONNXRUNTIME_VERSION} not found under ${ONNXRUNTIME_ROOT} "
                      "(looked for ${_ort_library}). Run scripts/bootstrap, or set ONNXRUNTIME_ROOT to "
                      "an official release folder.")
endif()

# Headers of another release would compile against an API table the library does not have.
file(STRINGS "${_ort_header}" _ort_define REGEX "^#define ORT_API_VERSION [0-9]+")
string(REGEX MATCH "[0-9]+$" _ort_header_api "${_ort_define}")
if(NOT _ort_header_api STREQUAL _ort_api)
  message(FATAL_ERROR "${_ort_header} declares API version ${_ort_header_api}; "
                      "ONNX Runtime ${TARMELO_ONNXRUNTIME_VERSION} needs ${_ort_api}")
endif()

add_library(onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(onnxruntime PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${ONNXRUNTIME_ROOT}/include"
  IMPORTED_LOCATION "${_ort_library}")

if(WIN32)
  # The official release ships an import library; the npm package has the DLL only, so one is
  # made from a .def naming the DLL's exports that the C and C++ APIs call directly (everything
  # else goes through the table OrtGetApiBase returns).
  set(_ort_implib "${ONNXRUNTIME_ROOT}/lib/onnxruntime.lib")
  if(NOT EXISTS "${_ort_implib}")
    set(_ort_implib "${CMAKE_BINARY_DIR}/onnxruntime/onnxruntime.lib")
    set(_ort_def "${CMAKE_BINARY_DIR}/onnxruntime/onnxruntime.def")
    file(WRITE "${_ort_def}" "LIBRARY onnxruntime.dll\nEXPORTS\n  OrtGetApiBase\n  OrtSessionOptionsAppendExecutionProvider_CPU\n")
    if(MSVC)
      execute_process(COMMAND "${CMAKE_AR}" /nologo /def:${_ort_def} /machine:x64 /out:${_ort_implib}
                      RESULT_VARIABLE _ort_rc)
    else()
      find_program(DLLTOOL_PROGRAM dlltool REQUIRED)
      execute_process(COMMAND "${DLLTOOL_PROGRAM}" -d "${_ort_def}" -l "${_ort_implib}" RESULT_VARIABLE _ort_rc)
    endif()
    if(NOT _ort_rc EQUAL 0)
      message(FATAL_ERROR "Could not make the import library ${_ort_implib}")
    endif()
  endif()
  set_target_properties(onnxruntime PROPERTIES IMPORTED_IMPLIB "${_ort_implib}")
  # Windows finds a DLL beside the executable.
  install(FILES "${_ort_library}" DESTINATION bin)
else()
  # The loader asks for the SONAME, so the symlink ships with the library; installed binaries
  # find both through their RPATH.
  set_target_properties(onnxruntime PROPERTIES IMPORTED_SONAME "libonnxruntime.so.1")
  install(FILES "${_ort_library}" "${ONNXRUNTIME_ROOT}/lib/libonnxruntime.so.1" DESTINATION ${TARMELO_INSTALL_LIBDIR})
endif()
install(FILES "${ONNXRUNTIME_ROOT}/LICENSE" "${ONNXRUNTIME_ROOT}/ThirdPartyNotices.txt"
        DESTINATION share/doc/tarmelo/onnxruntime OPTIONAL)

# What the program builds against: the headers only. It loads the library on first AI use
# (src/engines/ai_runtime.cpp), so the window's start does not wait for it. On Linux it is looked up
# by its SONAME through the program's RUNPATH: $ORIGIN/../lib/tarmelo once installed (see
# CMAKE_INSTALL_RPATH), the release folder in the build tree (below). Windows links the import
# library and finds the DLL beside the program.
add_library(onnxruntime_api INTERFACE)
target_include_directories(onnxruntime_api INTERFACE "${ONNXRUNTIME_ROOT}/include")
if(WIN32)
  target_link_libraries(onnxruntime_api INTERFACE onnxruntime)
else()
  target_link_libraries(onnxruntime_api INTERFACE ${CMAKE_DL_LIBS})
  list(APPEND CMAKE_BUILD_RPATH "${ONNXRUNTIME_ROOT}/lib")
endif()

set(TARMELO_HAVE_ONNXRUNTIME ON)
