# rf_add_plugin_module(<target> FILE <file name> VERSION <a.b.c.d> [OUTPUT_DIR <dir>]
#                      SOURCES <files...> [DEFINITIONS <defs...>]):
# an image plug-in module (a shared object named exactly <file name>) whose file version
# record is stamped into its own ELF section, readable without loading the module.
function(rf_add_plugin_module target)
  cmake_parse_arguments(ARG "" "FILE;VERSION;OUTPUT_DIR" "SOURCES;DEFINITIONS" ${ARGN})
  string(REPLACE "." ";" parts "${ARG_VERSION}")
  list(LENGTH parts count)
  if(NOT count EQUAL 4)
    message(FATAL_ERROR "rf_add_plugin_module(${target}): VERSION must be a.b.c.d")
  endif()
  list(GET parts 0 major)
  list(GET parts 1 minor)
  list(GET parts 2 build)
  list(GET parts 3 revision)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.cpp)
  file(GENERATE OUTPUT ${stamp} CONTENT
    "#include \"platform/win/FileVersion.h\"\nRF_FILE_VERSION_RECORD(${major}, ${minor}, ${build}, ${revision});\n")
  add_library(${target} MODULE ${ARG_SOURCES} ${stamp})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
  get_filename_component(name_we ${ARG_FILE} NAME_WE)
  get_filename_component(extension ${ARG_FILE} LAST_EXT)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${name_we} SUFFIX ${extension}
    CXX_VISIBILITY_PRESET hidden)
  if(ARG_OUTPUT_DIR)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR})
  endif()
  rf_apply_sanitizer(${target})
endfunction()
