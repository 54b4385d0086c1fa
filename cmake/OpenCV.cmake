# Debian's core/imgproc -dev packages ship no CMake config (only libopencv-dev does),
# so the headers and the two libraries are found directly.
find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_library(OPENCV_CORE_LIBRARY opencv_core REQUIRED)
find_library(OPENCV_IMGPROC_LIBRARY opencv_imgproc REQUIRED)

add_library(opencv_core_imgproc INTERFACE)
target_include_directories(opencv_core_imgproc SYSTEM INTERFACE ${OPENCV_INCLUDE_DIR})
target_link_libraries(opencv_core_imgproc INTERFACE ${OPENCV_IMGPROC_LIBRARY} ${OPENCV_CORE_LIBRARY})
add_library(OpenCV::CoreImgproc ALIAS opencv_core_imgproc)
