# ONNX Runtime laid out like the official release archive (include/, lib/).
# scripts/bootstrap fetches it into third_party/onnxruntime.
set(ONNXRUNTIME_ROOT "${CMAKE_SOURCE_DIR}/third_party/onnxruntime" CACHE PATH "ONNX Runtime release folder")

if(EXISTS "${ONNXRUNTIME_ROOT}/include/onnxruntime_cxx_api.h")
  add_library(onnxruntime SHARED IMPORTED GLOBAL)
  set_target_properties(onnxruntime PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${ONNXRUNTIME_ROOT}/include")
  if(WIN32)
    set_target_properties(onnxruntime PROPERTIES
      IMPORTED_LOCATION "${ONNXRUNTIME_ROOT}/lib/onnxruntime.dll"
      IMPORTED_IMPLIB "${ONNXRUNTIME_ROOT}/lib/onnxruntime.lib")
  else()
    set_target_properties(onnxruntime PROPERTIES
      IMPORTED_LOCATION "${ONNXRUNTIME_ROOT}/lib/libonnxruntime.so.1.29.0"
      IMPORTED_SONAME "libonnxruntime.so.1")
  endif()
  set(TARMELO_HAVE_ONNXRUNTIME ON)
else()
  message(WARNING "ONNX Runtime not found under ${ONNXRUNTIME_ROOT}; run scripts/bootstrap")
  set(TARMELO_HAVE_ONNXRUNTIME OFF)
endif()
