# Where everything lies at run time, the same on every platform: the program,
# the runtime library and the plugins' libraries side by side in the stage
# folder, and data/ beside them with the application library under the one
# name the runtime loads, app.so (on Windows too, where CMake would name it
# app.dll). $<1:...> keeps multi-configuration generators (Visual Studio)
# from adding a folder per configuration.
set(ZORVI_STAGE_DIR ${CMAKE_BINARY_DIR}/stage)
set(ZORVI_DATA_DIR ${ZORVI_STAGE_DIR}/data)

# A program or library that lies in the stage folder.
function(zorvi_in_stage target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY $<1:${ZORVI_STAGE_DIR}>
    LIBRARY_OUTPUT_DIRECTORY $<1:${ZORVI_STAGE_DIR}>)
endfunction()

# The runtime library: zorvi_runtime.dll on Windows, libzorvi_runtime.so elsewhere.
function(zorvi_runtime_library target)
  zorvi_in_stage(${target})
  if(WIN32)
    set_target_properties(${target} PROPERTIES PREFIX "")
  endif()
endfunction()

# The application library: data/app.so.
function(zorvi_application_library target)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME app SUFFIX ".so"
    RUNTIME_OUTPUT_DIRECTORY $<1:${ZORVI_DATA_DIR}>
    LIBRARY_OUTPUT_DIRECTORY $<1:${ZORVI_DATA_DIR}>)
endfunction()
