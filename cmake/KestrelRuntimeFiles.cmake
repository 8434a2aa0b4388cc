# Places the files the program reads from its own folder beside the binaries:
# Config/Config.ini, both language files, the window icon and the help manual.
set(KESTREL_RUNTIME_FILES
  Config/Config.ini
  languages/LanguageEN_COMMON.xml
  languages/LanguageCN_COMMON.xml
  Resources/icon/Kestrel.ico)
set(KESTREL_RUNTIME_OUTPUTS)
foreach(f ${KESTREL_RUNTIME_FILES})
  get_filename_component(name ${f} NAME)
  if(f MATCHES "^Config/")
    set(dest ${KESTREL_BIN_DIR}/Config/${name})
  else()
    set(dest ${KESTREL_BIN_DIR}/${name})
  endif()
  add_custom_command(OUTPUT ${dest}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/${f} ${dest}
    DEPENDS ${CMAKE_SOURCE_DIR}/${f}
    COMMENT "Placing ${f} beside the binaries")
  list(APPEND KESTREL_RUNTIME_OUTPUTS ${dest})
endforeach()
# The operator's manual, one page per language, with the pictures of the pages.
file(GLOB KESTREL_MANUAL_FILES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/docs/manual/*.html ${CMAKE_SOURCE_DIR}/docs/manual/*.css)
file(GLOB KESTREL_MANUAL_IMAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/images/*.png)
foreach(f ${KESTREL_MANUAL_FILES} ${KESTREL_MANUAL_IMAGES})
  get_filename_component(name ${f} NAME)
  if(f MATCHES "\\.png$")
    set(dest ${KESTREL_BIN_DIR}/Manual/images/${name})
  else()
    set(dest ${KESTREL_BIN_DIR}/Manual/${name})
  endif()
  add_custom_command(OUTPUT ${dest}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${dest}
    DEPENDS ${f}
    COMMENT "Placing the manual's ${name} beside the binaries")
  list(APPEND KESTREL_RUNTIME_OUTPUTS ${dest})
endforeach()
add_custom_target(kestrel_runtime_files ALL DEPENDS ${KESTREL_RUNTIME_OUTPUTS})
