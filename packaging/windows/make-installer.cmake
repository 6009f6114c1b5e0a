# Makes the Windows installer from a staged program folder (zorvi.exe, its
# DLLs, data/ and Qt's deployment):
#   cmake -DSTAGE_DIR=<folder> -DICON=<zorvi.ico> -DOUTFILE=<zorvi-setup.exe> [-DMAKENSIS=<makensis>]
#         -P packaging/windows/make-installer.cmake
foreach(required STAGE_DIR ICON OUTFILE)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "${required} is not set")
  endif()
endforeach()
if(NOT MAKENSIS)
  find_program(MAKENSIS makensis REQUIRED)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ZorviVersion.cmake)
get_filename_component(output_dir ${OUTFILE} DIRECTORY)
file(MAKE_DIRECTORY ${output_dir})

# The uninstaller removes exactly the staged files, then the folders that
# are left empty, deepest first.
file(GLOB_RECURSE files RELATIVE ${STAGE_DIR} ${STAGE_DIR}/*)
file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${STAGE_DIR} ${STAGE_DIR}/*)
set(folders ${entries})
if(files)
  list(REMOVE_ITEM folders ${files})
endif()
list(SORT files)
list(SORT folders ORDER DESCENDING)
set(list_text "")
foreach(file IN LISTS files)
  string(REPLACE "/" "\\" file "${file}")
  string(APPEND list_text "Delete \"$INSTDIR\\${file}\"\n")
endforeach()
foreach(folder IN LISTS folders)
  string(REPLACE "/" "\\" folder "${folder}")
  string(APPEND list_text "RMDir \"$INSTDIR\\${folder}\"\n")
endforeach()
set(uninstall_list ${OUTFILE}.files.nsh)
file(WRITE ${uninstall_list} "${list_text}")

execute_process(
  COMMAND ${MAKENSIS} -V2 -NOCD
    -DSTAGE_DIR=${STAGE_DIR} -DICON=${ICON} -DVERSION=${ZORVI_FULL_VERSION} -DOUTFILE=${OUTFILE}
    -DUNINSTALL_LIST=${uninstall_list} ${CMAKE_CURRENT_LIST_DIR}/zorvi.nsi
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "makensis failed (${result})")
endif()
