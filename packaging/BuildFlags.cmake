# Debian's build flags for the package (dpkg-buildflags, every hardening feature on): the
# stack protector, fortified functions, a read-only relocation table bound at start.
# The optimisation and debugging options are the build type's (Release: -O3, stripped).
find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
function(halvicor_deb_flags out name)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${DPKG_BUILDFLAGS} --get ${name}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${name} failed")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*)$")
    set(${out} ${flags} PARENT_SCOPE)
endfunction()
halvicor_deb_flags(cppflags CPPFLAGS)
halvicor_deb_flags(cflags CFLAGS)
halvicor_deb_flags(cxxflags CXXFLAGS)
halvicor_deb_flags(ldflags LDFLAGS)
add_compile_options(${cppflags} "$<$<COMPILE_LANGUAGE:C>:${cflags}>"
    "$<$<COMPILE_LANGUAGE:CXX>:${cxxflags}>")
add_link_options(${ldflags})
