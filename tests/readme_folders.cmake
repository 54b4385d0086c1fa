# The README's folder table names every folder of src/, in the order `ls src` lists them.
# Run as: cmake -DSOURCE_DIR=<tree> -P readme_folders.cmake
file(READ "${SOURCE_DIR}/README.md" readme)
string(REGEX MATCHALL "\n\\| `src/[^/`]+/` \\|" rows "${readme}")
set(listed "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "^\n\\| `src/([^/`]+)/` \\|$" "\\1" name "${row}")
  list(APPEND listed "${name}")
endforeach()

file(GLOB entries RELATIVE "${SOURCE_DIR}/src" "${SOURCE_DIR}/src/*")
set(folders "")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${SOURCE_DIR}/src/${entry}")
    list(APPEND folders "${entry}")
  endif()
endforeach()
list(SORT folders)

if(NOT listed STREQUAL folders)
  message(FATAL_ERROR "README folder table lists [${listed}], src/ holds [${folders}]")
endif()
message(STATUS "README folder table matches src/: ${folders}")
