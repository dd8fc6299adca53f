# cmake --install BUILD --prefix PREFIX: the programs and the start command
# dic in PREFIX/bin, the panel file and the word list in PREFIX/share/dic,
# the manual page dic(1), the dicod module of dic serve in PREFIX/lib/dic.
# The installed dic finds all of them from its own place, builds nothing,
# and keeps the dictionary in $DIC_HOME.
include(GNUInstallDirs)
foreach(program zelbra crovin descom dicmd)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
if(TARGET dic_panels)
  install(FILES ${DIC_BIN_DIR}/DIC.PAN DESTINATION ${CMAKE_INSTALL_DATADIR}/dic)
endif()
if(TARGET dic_cmp)
  install(FILES ${DIC_BIN_DIR}/dic.cmp DESTINATION ${CMAKE_INSTALL_DATADIR}/dic)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/data/dic.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The dicod module of dic serve, where dico-dev was there to build it.
if(TARGET dic_dicod_module)
  install(TARGETS dic_dicod_module dic_forms_module dic_listen_queue LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/dic)
endif()
# The start command, told that it is installed: data files in share/dic
# beside bin, no source tree and no build.
install(CODE "
  set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(READ \"${CMAKE_SOURCE_DIR}/dic\" script)
  string(REPLACE \"\\nlayout=source\\n\" \"\\nlayout=installed\\n\" script \"\${script}\")
  string(REPLACE \"\\nlibdir=lib\\n\" \"\\nlibdir=${CMAKE_INSTALL_LIBDIR}\\n\" script \"\${script}\")
  file(MAKE_DIRECTORY \"\${bin}\")
  file(WRITE \"\${bin}/dic\" \"\${script}\")
  file(CHMOD \"\${bin}/dic\" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
  message(STATUS \"Installing: \${bin}/dic\")
")
