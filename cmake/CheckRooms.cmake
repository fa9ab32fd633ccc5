# halvicor_check_rooms(converter_dir): fails when the folders of the converter include each
# other in a circle (a folder includes one that, directly or through others, includes it),
# when the shell includes a room, or when a room's State.h includes another room. The
# libraries among the folders (a CMakeLists.txt of their own: formats, encoder, ...) are
# folders like the others here, and the shell and the State.h headers may use them.
#
# AppState.h holds every room's State.h, and every room includes AppState.h: that is the one
# way the shell reaches a room, and why a State.h may include no other room. The files
# beside AppState.h (the program's wiring: the mode table, TForm1) include every room and
# are no folder here.
#
# Run at configuration, and by the build whenever a file of a folder changes:
#   cmake -DHALVICOR_CONVERTER=DIR -P CheckRooms.cmake
if(CMAKE_SCRIPT_MODE_FILE)
    cmake_minimum_required(VERSION 3.25)
endif()

# The folder (its first path part under `root`) that `file` lies in.
function(_halvicor_room_of root file out)
    file(RELATIVE_PATH rel ${root} ${file})
    string(REGEX REPLACE "/.*" "" room "${rel}")
    set(${out} ${room} PARENT_SCOPE)
endfunction()

function(halvicor_check_rooms root)
    file(GLOB entries LIST_DIRECTORIES true ${root}/*)
    set(rooms)
    set(libraries)
    foreach(entry ${entries})
        if(IS_DIRECTORY ${entry})
            get_filename_component(name ${entry} NAME)
            list(APPEND rooms ${name})
            if(EXISTS ${entry}/CMakeLists.txt)
                list(APPEND libraries ${name})
            endif()
        endif()
    endforeach()

    # The includes between folders: edges_R (the folders R includes) and, for each, the
    # first line that does it (where_R_T).
    set(failures)
    foreach(room ${rooms})
        set(edges_${room})
        file(GLOB_RECURSE files ${root}/${room}/*.h ${root}/${room}/*.cpp)
        list(SORT files)
        foreach(file ${files})
            file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
            foreach(line ${lines})
                string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" path
                    "${line}")
                string(REGEX REPLACE "/.*" "" first "${path}")
                if(first STREQUAL path OR NOT first IN_LIST rooms OR first STREQUAL room)
                    continue() # beside it, beside AppState.h, or outside the converter
                endif()
                if(NOT EXISTS ${root}/${path})
                    continue()
                endif()
                file(RELATIVE_PATH shown ${root} ${file})
                if(room STREQUAL "shell" AND NOT first IN_LIST libraries)
                    string(CONCAT failure "${shown} includes ${path}: the shell includes no "
                        "room (a room hands it what it needs through its row of the table)")
                    list(APPEND failures "${failure}")
                endif()
                get_filename_component(name ${file} NAME)
                if(name STREQUAL "State.h" AND NOT first IN_LIST libraries)
                    string(CONCAT failure "${shown} includes ${path}: AppState.h holds every "
                        "State.h, so one that includes another room makes every file use it")
                    list(APPEND failures "${failure}")
                endif()
                if(NOT first IN_LIST edges_${room})
                    list(APPEND edges_${room} ${first})
                    set(where_${room}_${first} "${shown} includes ${path}")
                endif()
            endforeach()
        endforeach()
    endforeach()

    # A circle through an edge R -> T: a way back from T to R, found breadth first.
    set(reported)
    foreach(room ${rooms})
        foreach(target ${edges_${room}})
            set(queue ${target})
            set(seen ${target})
            set(from_${target} "")
            set(found FALSE)
            while(queue)
                list(POP_FRONT queue at)
                if(at STREQUAL room)
                    set(found TRUE)
                    break()
                endif()
                foreach(next ${edges_${at}})
                    if(NOT next IN_LIST seen)
                        list(APPEND seen ${next})
                        list(APPEND queue ${next})
                        set(from_${next} ${at})
                    endif()
                endforeach()
            endwhile()
            if(NOT found)
                continue()
            endif()
            # The circle, from `room` round to itself, and the line of each step.
            set(chain ${room})
            set(at ${room})
            while(NOT at STREQUAL target)
                list(PREPEND chain ${from_${at}})
                set(at ${from_${at}})
            endwhile()
            list(PREPEND chain ${room})
            set(circle ${chain})
            list(SORT circle)
            list(REMOVE_DUPLICATES circle)
            list(JOIN circle "," key)
            if(key IN_LIST reported)
                continue() # the same circle, entered at another folder
            endif()
            list(APPEND reported ${key})
            list(JOIN chain " -> " shown)
            set(lines)
            list(LENGTH chain count)
            math(EXPR last "${count} - 2")
            foreach(i RANGE 0 ${last})
                math(EXPR j "${i} + 1")
                list(GET chain ${i} a)
                list(GET chain ${j} b)
                string(APPEND lines "\n    ${where_${a}_${b}}")
            endforeach()
            list(APPEND failures "a circle of includes, ${shown}:${lines}")
        endforeach()
    endforeach()

    if(failures)
        list(JOIN failures "\n  " text)
        message(FATAL_ERROR "The converter's folders include each other:\n  ${text}\n"
            "A room that must reach another without including it is handed a function: "
            "a field of its row, or an argument.")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND HALVICOR_CONVERTER)
    halvicor_check_rooms(${HALVICOR_CONVERTER})
endif()
