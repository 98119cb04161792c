# Runs inside `cmake --install`: the prefix is known only now, and the desktop entries name their
# program by its full path, so that they work whether or not the prefix's bin folder is on PATH.

# One argument of an Exec line, quoted when the path holds a character the desktop entry format
# reserves, and escaped once more as a string value.
function(parlanto_exec_argument path out)
  if(path MATCHES "^[A-Za-z0-9_./+,:@=-]+$")
    set(argument "${path}")
  else()
    string(REPLACE "\\" "\\\\" argument "${path}")
    string(REPLACE "\"" "\\\"" argument "${argument}")
    string(REPLACE "`" "\\`" argument "${argument}")
    string(REPLACE "$" "\\$" argument "${argument}")
    set(argument "\"${argument}\"")
  endif()
  string(REPLACE "%" "%%" argument "${argument}")
  string(REPLACE "\\" "\\\\" argument "${argument}")
  set(${out} "${argument}" PARENT_SCOPE)
endfunction()

# TryExec is a plain string value.
function(parlanto_string_value text out)
  string(REPLACE "\\" "\\\\" value "${text}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

set(bin_dir "${CMAKE_INSTALL_PREFIX}/bin")
foreach(command IN LISTS PARLANTO_COMMANDS)
  set(link "$ENV{DESTDIR}${bin_dir}/${command}")
  message(STATUS "Installing: ${link} -> ${PARLANTO_LINK_TARGET}/${command}")
  file(MAKE_DIRECTORY "$ENV{DESTDIR}${bin_dir}")
  file(CREATE_LINK "${PARLANTO_LINK_TARGET}/${command}" "${link}" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${link}")

  parlanto_exec_argument("${bin_dir}/${command}" EXEC)
  parlanto_string_value("${bin_dir}/${command}" TRYEXEC)
  configure_file("${PARLANTO_ENTRY_DIR}/${command}.desktop.in"
                 "${PARLANTO_ENTRY_WORK_DIR}/${command}.desktop" @ONLY)
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
       FILES "${PARLANTO_ENTRY_WORK_DIR}/${command}.desktop")
endforeach()

# The applications folder's type cache is what file managers and `gio mime` read to offer the
# reader for text files; the icon theme's cache, where there is one, would hide the new icons.
# A staged install (DESTDIR) leaves both to the packaging.
if("$ENV{DESTDIR}" STREQUAL "")
  find_program(PARLANTO_UPDATE_DESKTOP_DATABASE update-desktop-database)
  if(PARLANTO_UPDATE_DESKTOP_DATABASE)
    execute_process(COMMAND "${PARLANTO_UPDATE_DESKTOP_DATABASE}" -q "${CMAKE_INSTALL_PREFIX}/share/applications")
  endif()
  find_program(PARLANTO_UPDATE_ICON_CACHE gtk-update-icon-cache)
  if(PARLANTO_UPDATE_ICON_CACHE AND EXISTS "${CMAKE_INSTALL_PREFIX}/share/icons/hicolor/icon-theme.cache")
    execute_process(COMMAND "${PARLANTO_UPDATE_ICON_CACHE}" -q -t "${CMAKE_INSTALL_PREFIX}/share/icons/hicolor")
  endif()
endif()
