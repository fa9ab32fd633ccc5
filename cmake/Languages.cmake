# The program's languages, read from po/Languages.txt (one "CODE SPEECH NAME" a line, in
# the order of their numbers; the first is the language of the code's texts).
#
# halvicor_read_languages(file): sets HALVICOR_LANGUAGE_CODES, HALVICOR_LANGUAGE_SPEECH
# and HALVICOR_LANGUAGE_NAMES (lists in the file's order) and HALVICOR_CATALOGUE_CODES
# (every code but the first: the languages with a catalogue). Stops the configuration on
# a malformed line, a code given twice, a catalogue missing from po/ or one in po/ that the
# list does not name. The configuration runs again when the file changes.
function(halvicor_read_languages file)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} content)
    # The characters CMake's lists and C++'s string literals would take for their own.
    if(content MATCHES "[;\\\\\"]|\\[|\\]")
        message(FATAL_ERROR "${file}: no line may hold ; \\ \" [ or ]")
    endif()
    string(REPLACE "\n" ";" lines "${content}")
    set(codes)
    set(speech)
    set(names)
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        if(line MATCHES "^[ \t]*(#.*)?$")
            continue()
        endif()
        if(NOT line MATCHES "^([^ \t]+)[ \t]+([^ \t]+)[ \t]+(.*[^ \t\r])[ \t\r]*$")
            message(FATAL_ERROR "${file}:${number}: not CODE SPEECH NAME: ${line}")
        endif()
        set(code ${CMAKE_MATCH_1})
        set(voice ${CMAKE_MATCH_2})
        set(name ${CMAKE_MATCH_3})
        if(NOT code MATCHES "^[a-z][a-z][a-z]?(_[A-Z][A-Z])?(@[a-z]+)?$")
            message(FATAL_ERROR "${file}:${number}: ${code} is not a language code (ll or ll_CC)")
        endif()
        if(NOT voice MATCHES "^[a-z][a-z][a-z]?(-[a-z0-9]+)*$")
            message(FATAL_ERROR "${file}:${number}: ${voice} is not a speech language (ll or ll-cc)")
        endif()
        if(code IN_LIST codes)
            message(FATAL_ERROR "${file}:${number}: ${code} is listed twice")
        endif()
        list(APPEND codes ${code})
        list(APPEND speech ${voice})
        list(APPEND names "${name}")
    endforeach()
    if(NOT codes)
        message(FATAL_ERROR "${file}: no language")
    endif()

    get_filename_component(folder ${file} DIRECTORY)
    set(catalogues ${codes})
    list(POP_FRONT catalogues source)
    if(EXISTS ${folder}/${source}.po)
        message(FATAL_ERROR "${folder}/${source}.po: ${source} is the language of the code's "
            "texts and has no catalogue")
    endif()
    foreach(code IN LISTS catalogues)
        if(NOT EXISTS ${folder}/${code}.po)
            message(FATAL_ERROR "${file} lists ${code}, but ${folder}/${code}.po is missing")
        endif()
    endforeach()
    file(GLOB present CONFIGURE_DEPENDS RELATIVE ${folder} ${folder}/*.po)
    foreach(po IN LISTS present)
        string(REGEX REPLACE "\\.po$" "" code ${po})
        if(NOT code IN_LIST catalogues)
            message(FATAL_ERROR "${folder}/${po} is not listed in ${file}")
        endif()
    endforeach()

    set(HALVICOR_LANGUAGE_CODES ${codes} PARENT_SCOPE)
    set(HALVICOR_LANGUAGE_SPEECH ${speech} PARENT_SCOPE)
    set(HALVICOR_LANGUAGE_NAMES "${names}" PARENT_SCOPE)
    set(HALVICOR_CATALOGUE_CODES ${catalogues} PARENT_SCOPE)
endfunction()

# halvicor_write_language_table(output): the list as C++ initialisers, one
# {"code", "speech", "name"} a line; the file is rewritten only when it changes.
function(halvicor_write_language_table output)
    set(rows "")
    foreach(code speech name IN ZIP_LISTS HALVICOR_LANGUAGE_CODES HALVICOR_LANGUAGE_SPEECH
            HALVICOR_LANGUAGE_NAMES)
        string(APPEND rows "    {\"${code}\", \"${speech}\", \"${name}\"},\n")
    endforeach()
    file(CONFIGURE OUTPUT ${output} CONTENT
        "// Made by the build from po/Languages.txt: edit that file.\n@rows@" @ONLY)
endfunction()
