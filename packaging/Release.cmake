# The release as debian/changelog records it, the one record of the version:
#   HALVICOR_DEBIAN_VERSION  the latest entry's version (2.0-1)
#   HALVICOR_RELEASE_DATE    the day the upstream version was first released, YYYY-MM-DD: the
#                            date of the oldest entry for it, so that a new Debian revision
#                            of the same version (2.0-2) keeps it
# The configuration stops when the latest entry is not for PROJECT_VERSION or has no
# Debian revision. Read with CMake alone, so that building needs no Debian tools.
#
# Also a script: cmake -DCHANGELOG=FILE -DPROJECT_VERSION=V -P Release.cmake prints the
# two values on one line.

function(halvicor_read_release changelog project_version)
    file(READ "${changelog}" text)
    set(text "\n${text}")
    # Each entry opens with "halvicor2 (VERSION) DISTRIBUTION; ..." and closes with
    # " -- NAME <ADDRESS>  DATE"; the matches hold no list separator.
    string(REGEX MATCHALL "\nhalvicor2 \\([^)\n]+\\)" heads "${text}")
    string(REGEX MATCHALL "\n -- [^\n]*>  [^\n]+" trailers "${text}")
    list(LENGTH heads entries)
    list(LENGTH trailers closed)
    if(entries EQUAL 0 OR NOT entries EQUAL closed)
        message(FATAL_ERROR "${changelog}: ${entries} entries but ${closed} closing lines")
    endif()

    set(release_date "")
    math(EXPR last "${entries} - 1")
    foreach(i RANGE ${last})
        list(GET heads ${i} head)
        list(GET trailers ${i} trailer)
        string(REGEX REPLACE ".*\\(([^)]+)\\)$" "\\1" version "${head}")
        # The upstream part: without the epoch and the Debian revision.
        string(REGEX REPLACE "^[0-9]+:" "" upstream "${version}")
        if(NOT upstream MATCHES "^(.+)-([0-9A-Za-z.+~]+)$")
            message(FATAL_ERROR "${changelog}: the version ${version} has no Debian revision")
        endif()
        set(upstream ${CMAKE_MATCH_1})
        if(i EQUAL 0)
            if(NOT upstream STREQUAL project_version)
                message(FATAL_ERROR "${changelog}: its latest entry is for ${upstream}, the "
                    "project is version ${project_version}: add an entry for "
                    "${project_version}-1")
            endif()
            set(latest ${version})
        elseif(NOT upstream STREQUAL project_version)
            break()
        endif()
        # "Mon, 21 Dec 2026 06:00:00 +0000" as 2026-12-21.
        string(REGEX REPLACE "^\n -- [^\n]*>  " "" date "${trailer}")
        if(NOT date MATCHES "^[A-Za-z]+, +([0-9]+) ([A-Za-z]+) ([0-9]+) ")
            message(FATAL_ERROR "${changelog}: cannot read the date ${date}")
        endif()
        math(EXPR day "${CMAKE_MATCH_1}") # "1" or "01"
        set(year ${CMAKE_MATCH_3})
        set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
        list(FIND months "${CMAKE_MATCH_2}" month)
        if(month LESS 0)
            message(FATAL_ERROR "${changelog}: cannot read the month of ${date}")
        endif()
        math(EXPR month "${month} + 1")
        if(month LESS 10)
            set(month 0${month})
        endif()
        if(day LESS 10)
            set(day 0${day})
        endif()
        set(release_date ${year}-${month}-${day})
    endforeach()
    set(HALVICOR_DEBIAN_VERSION ${latest} PARENT_SCOPE)
    set(HALVICOR_RELEASE_DATE ${release_date} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
    halvicor_read_release("${CHANGELOG}" "${PROJECT_VERSION}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo
        "${HALVICOR_DEBIAN_VERSION} ${HALVICOR_RELEASE_DATE}")
else()
    set(changelog ${CMAKE_SOURCE_DIR}/debian/changelog)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        ${changelog})
    halvicor_read_release(${changelog} ${PROJECT_VERSION})
endif()
