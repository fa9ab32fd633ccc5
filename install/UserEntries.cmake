# Run by `cmake --install`: writes the menu group with its two entries, the desktop
# shortcut and the registry value for the program folder just installed. DESTDIR, when
# set, is put before every place written; the texts name the final places.

if("$ENV{HOME}" STREQUAL "")
    message(FATAL_ERROR "HOME is not set: nowhere to put the menu entries")
endif()
get_filename_component(program_folder "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
if(program_folder MATCHES "[\n\r]")
    message(FATAL_ERROR "a program folder with a line break cannot be named in a menu entry")
endif()

# An XDG base folder: the variable when it holds an absolute path, else the fallback.
function(xdg_base out variable fallback)
    if("$ENV{${variable}}" MATCHES "^/")
        set(${out} "$ENV{${variable}}" PARENT_SCOPE)
    else()
        set(${out} "$ENV{HOME}/${fallback}" PARENT_SCOPE)
    endif()
endfunction()
xdg_base(data_home XDG_DATA_HOME .local/share)
xdg_base(config_home XDG_CONFIG_HOME .config)
string(REGEX REPLACE "(.)/+$" "\\1" data_home "${data_home}")
string(REGEX REPLACE "(.)/+$" "\\1" config_home "${config_home}")

set(desktop "")
find_program(xdg_user_dir xdg-user-dir)
if(xdg_user_dir)
    execute_process(COMMAND ${xdg_user_dir} DESKTOP OUTPUT_VARIABLE desktop
        OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        set(desktop "")
    endif()
endif()
if(NOT desktop MATCHES "^/")
    set(desktop "$ENV{HOME}/Desktop")
endif()

set(root "$ENV{DESTDIR}")

# A desktop-entry string value: backslashes doubled.
function(entry_string out text)
    string(REPLACE "\\" "\\\\" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()
# An Exec= program: quoted, with the characters the quoting reserves escaped, then as a
# string value; a percent sign doubled so that it is no field code.
function(entry_exec out program)
    string(REPLACE "\\" "\\\\" program "${program}")
    string(REPLACE "\"" "\\\"" program "${program}")
    string(REPLACE "`" "\\`" program "${program}")
    string(REPLACE "$" "\\$" program "${program}")
    string(REPLACE "%" "%%" program "${program}")
    entry_string(program "\"${program}\"")
    set(${out} "${program}" PARENT_SCOPE)
endfunction()

# Replaces `path` by a complete new file: written beside it, then renamed over it.
function(write_whole path content mode)
    get_filename_component(folder "${path}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    set(temp "${path}.new")
    file(WRITE "${temp}" "${content}")
    file(CHMOD "${temp}" PERMISSIONS ${mode})
    file(RENAME "${temp}" "${path}")
    message(STATUS "Installing: ${path}")
endfunction()

entry_string(folder_value "${program_folder}")
entry_exec(converter_exec "${program_folder}/halvicor2")
entry_exec(uninstaller_exec "${program_folder}/uninstaller")
file(READ "${HALVICOR_INSTALL_TEMPLATES}/halvicor2.desktop.in" converter_entry)
file(READ "${HALVICOR_INSTALL_TEMPLATES}/uninstaller.desktop.in" uninstaller_entry)
string(REPLACE "@EXEC@" "${converter_exec}" converter_entry "${converter_entry}")
string(REPLACE "@EXEC@" "${uninstaller_exec}" uninstaller_entry "${uninstaller_entry}")
string(REPLACE "@PATH@" "${folder_value}" converter_entry "${converter_entry}")
string(REPLACE "@PATH@" "${folder_value}" uninstaller_entry "${uninstaller_entry}")

set(entry_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(group "${root}${data_home}/applications/halvicor2")
write_whole("${group}/halvicor2.desktop" "${converter_entry}" "${entry_mode}")
write_whole("${group}/uninstaller.desktop" "${uninstaller_entry}" "${entry_mode}")
# Desktops start only launchers that may be executed.
write_whole("${root}${desktop}/halvicor 2.desktop" "${converter_entry}"
    "${entry_mode};OWNER_EXECUTE;GROUP_EXECUTE;WORLD_EXECUTE")

# The registry store: a key is a folder below $XDG_CONFIG_HOME (without "Software"), a
# value a file holding its text, keys readable by their owner only.
set(key "${root}${config_home}/Tovimark/halvicor2")
foreach(folder "${root}${config_home}/Tovimark" "${key}")
    if(NOT IS_DIRECTORY "${folder}")
        file(MAKE_DIRECTORY "${folder}")
        file(CHMOD "${folder}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    endif()
endforeach()
write_whole("${key}/Path" "${program_folder}" "OWNER_READ;OWNER_WRITE")
