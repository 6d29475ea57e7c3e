# The Debian package of the installed program, made by CPack in a build
# folder configured with the prefix /usr (scripts/make-deb.sh). It depends
# on the packages of the shared libraries the program links (dpkg-shlibdeps
# finds them) and on the packages scripts/packages.txt marks "# run-time",
# which no library names: the QML modules, plug-ins and fonts.
option(QUORVEL_PACKAGE_SPEECH_MODEL
    "Put the on-device speech model of .cache/models into the package (share/quorvel/models)" OFF)

file(STRINGS ${CMAKE_SOURCE_DIR}/scripts/packages.txt quorvel_package_lines REGEX "# run-time")
set(quorvel_runtime_packages)
foreach(line IN LISTS quorvel_package_lines)
    string(REGEX REPLACE "[ \t]*#.*" "" package "${line}")
    list(APPEND quorvel_runtime_packages ${package})
endforeach()
list(JOIN quorvel_runtime_packages ", " quorvel_runtime_depends)
# Re-configure when the list changes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scripts/packages.txt)

# Debian wants the changelog compressed, without a time stamp of its own.
set(quorvel_changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${quorvel_changelog}
    COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/data/changelog > ${quorvel_changelog}
    DEPENDS ${CMAKE_SOURCE_DIR}/data/changelog
    VERBATIM)
add_custom_target(quorvel_changelog ALL DEPENDS ${quorvel_changelog})
install(FILES ${CMAKE_SOURCE_DIR}/data/copyright ${quorvel_changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorvel)
if(QUORVEL_PACKAGE_SPEECH_MODEL)
    # The folder setup-model.sh fills (it may be a link to a shared one).
    file(REAL_PATH ${CMAKE_SOURCE_DIR}/.cache/models quorvel_models)
    install(DIRECTORY ${quorvel_models}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvel/models PATTERN stamp EXCLUDE)
endif()

# Stripping as Debian's dh_strip does: CPack's strip (CPACK_STRIP_FILES)
# leaves the compiler's version notes (.comment) in the programs, which
# lintian reports as an unneeded section.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        foreach(program \"${CMAKE_INSTALL_BINDIR}/quorvel\" \"${CMAKE_INSTALL_LIBEXECDIR}/quorvel/quorvel-pdf-text\")
            execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\"
                            COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR Velmont)
set(CPACK_PACKAGE_CONTACT "Velmont <quorvel@velmont.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "record meetings and lectures, transcribe and summarise them")
# The first line of the package's description is the summary; CPack indents the rest.
set(CPACK_PACKAGE_DESCRIPTION "Quorvel records meetings and lectures and turns them into transcripts,
summaries, analyses and action items, with an on-device Whisper model or
hosted AI services. The package holds both editions: Quorvel for meetings
and Lectorix for lectures.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${quorvel_runtime_depends}")
set(CPACK_STRIP_FILES ON)
include(CPack)
