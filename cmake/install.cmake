# What `cmake --install` puts where, and the Debian package of it
# (`make package`). Paths follow GNUInstallDirs, so a prefix of /usr gives
# the Debian layout.

include(CMakePackageConfigHelpers)

set(ZAN_POS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZanPos)
set(ZAN_POS_DATA_DIR ${CMAKE_INSTALL_DATADIR}/zan_pos)

# The component, the simulated reader beside it (the default reader library
# is looked for there), the command line.
install(TARGETS zan_pos EXPORT ZanPosTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} ${CMAKE_INSTALL_INCLUDEDIR}/zan_pos)
install(TARGETS dov_sim LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS zanpos RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The host headers: the C interface (zan_pos.h), the C++ one (zan_pos.hpp) and
# the frame headers the C++ one pulls in.
install(FILES ${PROJECT_SOURCE_DIR}/include/zan_pos/zan_pos.h ${PROJECT_SOURCE_DIR}/include/zan_pos/zan_pos.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zan_pos)
install(FILES
  ${PROJECT_SOURCE_DIR}/src/frame/automation_error.h
  ${PROJECT_SOURCE_DIR}/src/frame/date.h
  ${PROJECT_SOURCE_DIR}/src/frame/object.h
  ${PROJECT_SOURCE_DIR}/src/frame/registry.h
  ${PROJECT_SOURCE_DIR}/src/frame/variant.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zan_pos/frame)
install(FILES ${PROJECT_SOURCE_DIR}/src/platform/os/dialogs.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zan_pos/platform/os)

# pkg-config
file(RELATIVE_PATH ZAN_POS_PC_UP /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" ZAN_POS_PC_UP "${ZAN_POS_PC_UP}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/zan_pos.pc.in ${CMAKE_BINARY_DIR}/zan_pos.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/zan_pos.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# find_package(ZanPos) -> ZanPos::zan_pos
install(EXPORT ZanPosTargets NAMESPACE ZanPos:: DESTINATION ${ZAN_POS_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ZanPosConfig.cmake.in
  ${CMAKE_BINARY_DIR}/ZanPosConfig.cmake INSTALL_DESTINATION ${ZAN_POS_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ZanPosConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ZanPosConfig.cmake ${CMAKE_BINARY_DIR}/ZanPosConfigVersion.cmake
  DESTINATION ${ZAN_POS_CMAKE_DIR})

# The Python package, where Debian's python3 looks: lib/python3/dist-packages
# under /usr (the .deb), lib/python3.N/dist-packages under another prefix
# such as /usr/local. The prefix is only known when installing.
find_program(ZAN_POS_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
execute_process(COMMAND ${ZAN_POS_PYTHON3} -c "import sys; print('%d.%d' % sys.version_info[:2])"
  OUTPUT_VARIABLE ZAN_POS_PYTHON_VERSION OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(zan_pos_python_dir \"\${CMAKE_INSTALL_PREFIX}/lib/python3/dist-packages\")
  else()
    set(zan_pos_python_dir \"\${CMAKE_INSTALL_PREFIX}/lib/python${ZAN_POS_PYTHON_VERSION}/dist-packages\")
  endif()
  file(INSTALL \"${PROJECT_SOURCE_DIR}/python/zan_pos\" DESTINATION \"\${zan_pos_python_dir}\"
       FILES_MATCHING PATTERN \"*.py\")
")

# The counter page and its client, for a web front end served elsewhere.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/bridge/www/ DESTINATION ${ZAN_POS_DATA_DIR}/www)
install(FILES ${ZAN_POS_CLIENT_SCRIPT} DESTINATION ${ZAN_POS_DATA_DIR}/www)
# The client as a module with its type declarations, for a bundler or Node.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/js/zan-pos-client DESTINATION ${ZAN_POS_DATA_DIR}/js)

# The man page and the bash completion, written by zanpos itself from the
# declarations of its commands.
set(ZAN_POS_MAN ${CMAKE_BINARY_DIR}/doc/zanpos.1)
set(ZAN_POS_COMPLETION ${CMAKE_BINARY_DIR}/doc/zanpos.bash)
add_custom_command(OUTPUT ${ZAN_POS_MAN} ${ZAN_POS_COMPLETION}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND ${CMAKE_COMMAND} -E env ZAN_POS_DRIVE_C=${CMAKE_BINARY_DIR}/doc/C
          sh -c "\"$0\" --man-page > \"$1\" && \"$0\" --bash-completion > \"$2\""
          $<TARGET_FILE:zanpos> ${ZAN_POS_MAN} ${ZAN_POS_COMPLETION}
  DEPENDS zanpos
  COMMENT "Writing the man page and the bash completion" VERBATIM)
add_custom_target(zan_pos_docs ALL DEPENDS ${ZAN_POS_MAN} ${ZAN_POS_COMPLETION})
install(FILES ${ZAN_POS_MAN} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ZAN_POS_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zanpos)

# The bridge as a service: a user unit, and a template for a kiosk account.
install(FILES ${PROJECT_SOURCE_DIR}/systemd/zanpos-serve.service DESTINATION lib/systemd/user)
install(FILES ${PROJECT_SOURCE_DIR}/systemd/zanpos-serve@.service DESTINATION lib/systemd/system)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/systemd/zanpos-kiosk-open DESTINATION ${CMAKE_INSTALL_BINDIR})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The Debian package: its library dependencies are read from the binaries
# (dpkg-shlibdeps); the packages it runs are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zan-pos)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "point-of-sale component: card reader, receipts, cash drawer, transfers")
set(CPACK_PACKAGE_CONTACT "ZAN_POS maintainers <zan-pos@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Fonts for English and Traditional Chinese receipts; the CUPS client tools.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, fonts-wqy-microhei, cups-client")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zenity, cups, odbc-postgresql, tdsodbc, python3")
include(CPack)
