# Runs inside `cmake --install`: the folders the install makes below the prefix, and the type
# cache it makes in the applications folder, are listed for the uninstall, which removes them once
# empty; a folder or cache that was there before stays. A folder or cache that an earlier install
# into the same prefix made (listed by it) still counts as made by the install.
#   PARLANTO_FOLDER_LIST: where the list goes, one folder a line, the deepest first
#   PARLANTO_MANIFEST:    the install's list of files, as the last install left it
#   PARLANTO_INSTALL_DIR: the program folder below the prefix
# An install script runs without the project's policies; the macros keep these.
cmake_policy(VERSION 3.25)

# Before anything is written: which of the folders the install writes into are there, and
# whether the type cache is.
macro(parlanto_note_what_is_there)
  set(_parlanto_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  cmake_path(NORMAL_PATH _parlanto_root)
  string(REGEX REPLACE "(.)/+$" "\\1" _parlanto_root "${_parlanto_root}")
  set(_parlanto_listed_before "")
  if(EXISTS "${PARLANTO_FOLDER_LIST}")
    file(STRINGS "${PARLANTO_FOLDER_LIST}" _parlanto_listed_before)
  endif()
  set(_parlanto_cache "${_parlanto_root}/share/applications/mimeinfo.cache")
  set(PARLANTO_CACHE_WAS_THERE FALSE)
  if(EXISTS "${_parlanto_cache}")
    set(PARLANTO_CACHE_WAS_THERE TRUE)
    if(EXISTS "${PARLANTO_MANIFEST}")
      file(STRINGS "${PARLANTO_MANIFEST}" _parlanto_files)
      if("${_parlanto_cache}" IN_LIST _parlanto_files)
        set(PARLANTO_CACHE_WAS_THERE FALSE)
      endif()
    endif()
  endif()
  # Every folder the install writes into is one of these, a folder inside one of the two trees,
  # or a parent of one of them.
  set(_parlanto_folders "")
  foreach(_parlanto_sub "${PARLANTO_INSTALL_DIR}" bin share/applications share/metainfo share/icons/hicolor)
    set(_parlanto_dir "${_parlanto_root}/${_parlanto_sub}")
    while(NOT _parlanto_dir STREQUAL _parlanto_root AND NOT _parlanto_dir STREQUAL "/")
      list(APPEND _parlanto_folders "${_parlanto_dir}")
      get_filename_component(_parlanto_dir "${_parlanto_dir}" DIRECTORY)
    endwhile()
  endforeach()
  list(APPEND _parlanto_folders "${_parlanto_root}")
  foreach(_parlanto_tree "${PARLANTO_INSTALL_DIR}" share/icons/hicolor)
    if(IS_DIRECTORY "${_parlanto_root}/${_parlanto_tree}")
      file(GLOB_RECURSE _parlanto_found LIST_DIRECTORIES true "${_parlanto_root}/${_parlanto_tree}/*")
      list(APPEND _parlanto_folders ${_parlanto_found})
    endif()
  endforeach()
  set(PARLANTO_FOLDERS_THERE "")
  foreach(_parlanto_dir IN LISTS _parlanto_folders)
    if(IS_DIRECTORY "${_parlanto_dir}" AND NOT IS_SYMLINK "${_parlanto_dir}" AND
       NOT "${_parlanto_dir}" IN_LIST _parlanto_listed_before)
      list(APPEND PARLANTO_FOLDERS_THERE "${_parlanto_dir}")
    endif()
  endforeach()
endmacro()

# After everything is written: the folders above the files written that were not there, and the
# type cache when the install made it (into the list of files, so that it goes with them).
macro(parlanto_list_what_was_made)
  set(_parlanto_made "")
  foreach(_parlanto_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    cmake_path(NORMAL_PATH _parlanto_file)
    get_filename_component(_parlanto_dir "${_parlanto_file}" DIRECTORY)
    while(TRUE)
      string(FIND "${_parlanto_dir}/" "${_parlanto_root}/" _parlanto_at)
      if(NOT _parlanto_at EQUAL 0 OR _parlanto_dir STREQUAL "/" OR "${_parlanto_dir}" IN_LIST PARLANTO_FOLDERS_THERE OR
         "${_parlanto_dir}" IN_LIST _parlanto_made)
        break()
      endif()
      list(APPEND _parlanto_made "${_parlanto_dir}")
      get_filename_component(_parlanto_dir "${_parlanto_dir}" DIRECTORY)
    endwhile()
  endforeach()
  list(SORT _parlanto_made ORDER DESCENDING)
  list(JOIN _parlanto_made "\n" _parlanto_text)
  if(_parlanto_made)
    string(APPEND _parlanto_text "\n")
  endif()
  file(WRITE "${PARLANTO_FOLDER_LIST}" "${_parlanto_text}")
  if(NOT PARLANTO_CACHE_WAS_THERE AND EXISTS "${_parlanto_cache}")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_parlanto_cache}")
  endif()
endmacro()
